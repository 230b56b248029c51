// Anchor of the editor's start-up figure: the smallest Qt Widgets program that opens a
// main window with a menu bar and a painted centre widget, and ends after its first frame.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class TPainted : public QWidget {
public:
    bool Painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        Painted = true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("File");
    auto* centre = new TPainted;
    window.setCentralWidget(centre);
    window.resize(790, 485);
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (centre->Painted) window.close();
    });
    poll.start(1);
    return app.exec();
}
