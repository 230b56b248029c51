// Binding the file types on a freedesktop desktop, checked against the desktop's own tools
// (xdg-mime, desktop-file-validate, update-mime-database) in folders of the test's own.
#include "services/FileAssociation.h"
#include "services/FormatAssociateForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace quillary {
namespace {

// The MIME types that the binding writes for the .qyd and .qyt extensions.
const QString Diagram = "application/x-quillary-diagram";
const QString Palette = "application/x-quillary-palette";

// Gives an empty string if the file cannot be opened.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteText(const QString& path, const QString& text) {
    // Creates the parent folders first, so the test can write into the redirected folders before
    // anything else exists there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// What a program prints on standard output, trimmed; its exit code in *code.
QString RunProgram(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess process;
    process.start(program, args);
    // Waits at most a minute. A program that crashes reports -1, and only standard output is
    // returned.
    process.waitForFinished(60000);
    if (code) *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The arguments of a desktop entry's Exec value, unescaped as a launcher does, with the
// field codes given.
QStringList ExecArguments(QString value, const QMap<QChar, QString>& fields) {
    // First pass: undoes the string escapes of a desktop entry value, where \s, \n and \t become a
    // space, a newline and a tab. Any other escaped character, including a backslash, stands for
    // itself.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar c = value[++i];
            unescaped += c == 's' ? QChar(' ') : c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
        } else {
            unescaped += value[i];
        }
    }
    QStringList args;
    QString current;
    bool quoted = false, started = false;
    // Second pass: splits on spaces, takes double quotes with backslash escapes inside them, and
    // replaces %x field codes from fields. %% gives %, and a code missing from fields gives
    // nothing. For example `"a b" %f` with f=x gives {"a b", "x"}.
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (c == '%' && i + 1 < unescaped.size()) {
            const QChar code = unescaped[++i];
            current += code == '%' ? QString("%") : fields.value(code);
            started = true;
        } else if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size()) current += unescaped[++i];
            else if (c == '"') quoted = false;
            else current += c;
        } else if (c == '"') {
            // An opening quote starts an argument on its own, so "" still gives one empty
            // argument.
            quoted = started = true;
        } else if (c == ' ') {
            if (started) args << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    // Adds the last argument when the value does not end in a space.
    if (started) args << current;
    return args;
}

// The value of the first line that begins with key and '=', or empty when no line does. The
// section the line belongs to is not checked.
QString EntryValue(const QString& text, const QString& key) {
    for (const QString& line : text.split('\n'))
        if (line.startsWith(key + '=')) return line.mid(key.size() + 1);
    return {};
}

// Points every XDG folder into the temporary directory, so the code under test and the xdg tools
// started by QProcess, which inherit the environment, see only what the test writes. The
// application name is set to Quillary for each test and put back afterwards.
class FileAssociationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data, config, system;
    QString savedName;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath("data");
        config = dir.filePath("config");
        system = dir.filePath("system");
        QDir().mkpath(system + "/applications");
        // The machine's own associations (an installed Quillary among them) stay out of sight.
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_DIRS", system.toUtf8());
        qputenv("XDG_CONFIG_DIRS", dir.filePath("etc").toUtf8());
        // Unsetting it keeps desktop-specific association lists out of the lookup.
        qunsetenv("XDG_CURRENT_DESKTOP");
        savedName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName("Quillary");
    }
    void TearDown() override {
        QCoreApplication::setApplicationName(savedName);
        // The XDG variables are unset at the end, not set back to any earlier values.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            qunsetenv(name);
    }

    QString MimeApps() const { return ReadText(config + "/mimeapps.list"); }
    QString Entry() const { return ReadText(data + "/applications/quillary.desktop"); }
    QString QueryDefault(const QString& type) const { return RunProgram("xdg-mime", {"query", "default", type}); }

    // Another program's entry, installed for the whole system.
    void InstallOtherProgram() const {
        // A second program that claims both types for the whole system, so that a type this
        // program unbinds can fall back to it.
        WriteText(system + "/applications/other.desktop",
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                  "MimeType=application/x-quillary-diagram;application/x-quillary-palette;\n");
    }
};

// A plain path stays bare. A space or an apostrophe only needs quotes. % is doubled even without
// quotes. Inside quotes ", $ and ` get a backslash, which the string escaping then doubles, so
// each becomes two backslashes and the character. One backslash becomes four.
TEST_F(FileAssociationTest, ExecArgumentsAreQuotedAsTheDesktopEntrySpecificationSays) {
    struct Case {
        QString path, expected;
    } cases[] = {
        {"/usr/bin/quillary", "/usr/bin/quillary"},
        {"/opt/My Apps/quillary", "\"/opt/My Apps/quillary\""},
        {"/opt/100%/quillary", "/opt/100%%/quillary"},
        {"/opt/a\"b$c`d/q", "\"/opt/a\\\\\"b\\\\$c\\\\`d/q\""},
        {"/opt/back\\slash/q", "\"/opt/back\\\\\\\\slash/q\""},
        {"/opt/it's/q", "\"/opt/it's/q\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(QuoteExecArgument(c.path), c.expected);
        // A launcher reading it back gets the path unchanged.
        EXPECT_EQ(ExecArguments(QuoteExecArgument(c.path) + " %f", {{'f', "x.qyd"}}),
                  QStringList({c.path, "x.qyd"}));
    }
}

TEST_F(FileAssociationTest, BindingWritesTypesEntryAndDefaultThatTheDesktopToolsRead) {
    // A space and a percent sign in the path exercise both the quoting and the field-code
    // escaping.
    const QString program = dir.filePath("my apps/100% sure/quillary");
    // The extension works with or without a leading dot and in any case, as the ".QYT" binding and
    // the later "qyt" check show.
    AssociateExtension("qyd", "Quillary", "Diagram", 0, program);
    AssociateExtension(".QYT", "Quillary", "Diagram template palette", 0, program);

    EXPECT_TRUE(IsExtensionAssociated(".qyd", "Quillary"));
    EXPECT_TRUE(IsExtensionAssociated("qyt", "Quillary"));
    EXPECT_FALSE(IsExtensionAssociated("qyd", "Other Program"));
    EXPECT_EQ(QueryDefault(Diagram), "quillary.desktop");
    EXPECT_EQ(QueryDefault(Palette), "quillary.desktop");

    // The package file is named after the MIME type, with the slash replaced by a dash.
    const QString package = ReadText(data + "/mime/packages/application-x-quillary-diagram.xml");
    EXPECT_TRUE(package.contains("<comment>Diagram</comment>"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.qyd\"/>"));
    const QString entry = Entry();
    // One desktop entry lists both types, in the order they were bound.
    EXPECT_EQ(EntryValue(entry, "MimeType"), Diagram + ";" + Palette + ";");
    EXPECT_EQ(ExecArguments(EntryValue(entry, "Exec"), {{'f', "plan.qyd"}}), QStringList({program, "plan.qyd"}));
    int code = -1;
    // desktop-file-validate exits with 0 only when it finds no problems in the entry, and its
    // output is shown when it fails.
    const QString problems = RunProgram("desktop-file-validate", {data + "/applications/quillary.desktop"}, &code);
    EXPECT_EQ(code, 0) << problems.toStdString();

    // The type is known by name and, renamed, by the magic of the file's first bytes.
    WriteText(dir.filePath("plan.qyd"), QString("\x03QYd") + QString(20, 'x'));
    // The same leading bytes under another extension are still recognized, so the package has a
    // content rule as well as the glob.
    WriteText(dir.filePath("plan-renamed.bin"), QString("\x03QYd") + QString(20, 'x'));
    EXPECT_EQ(RunProgram("xdg-mime", {"query", "filetype", dir.filePath("plan.qyd")}), Diagram);
    EXPECT_EQ(RunProgram("xdg-mime", {"query", "filetype", dir.filePath("plan-renamed.bin")}), Diagram);
    WriteText(dir.filePath("sheet.qyt"), QString("\x03QYt"));
    EXPECT_EQ(RunProgram("xdg-mime", {"query", "filetype", dir.filePath("sheet.qyt")}), Palette);
}

TEST_F(FileAssociationTest, UnbindingTakesOutOnlyThisProgramsEntries) {
    InstallOtherProgram();
    // The list already names the other program as the default for diagrams, and has an Added
    // Associations section and an unrelated text/plain default that must survive.
    WriteText(config + "/mimeapps.list",
              "[Default Applications]\ntext/plain=editor.desktop;\n"
              "application/x-quillary-diagram=other.desktop;\n\n"
              "[Added Associations]\napplication/x-quillary-diagram=other.desktop;\n");
    AssociateExtension("qyd", "Quillary", "Diagram", 0, "/usr/bin/quillary");
    AssociateExtension("qyt", "Quillary", "Diagram template palette", 0, "/usr/bin/quillary");
    EXPECT_EQ(QueryDefault(Diagram), "quillary.desktop");

    // An empty program name unbinds the extension.
    AssociateExtension("qyd", "", "", 0);
    EXPECT_FALSE(IsExtensionAssociated("qyd", "Quillary"));
    EXPECT_TRUE(IsExtensionAssociated("qyt", "Quillary"));
    EXPECT_EQ(QueryDefault(Diagram), "other.desktop");
    // After unbinding, the diagram default names other.desktop again. The palette line is still
    // this program's, and the other lines are unchanged.
    EXPECT_EQ(MimeApps(), "[Default Applications]\ntext/plain=editor.desktop;\n"
                          "application/x-quillary-diagram=other.desktop;\n"
                          "application/x-quillary-palette=quillary.desktop;\n\n"
                          "[Added Associations]\napplication/x-quillary-diagram=other.desktop;\n");
    EXPECT_EQ(EntryValue(Entry(), "MimeType"), Palette + ";");

    // The last type unbound takes the entry with it.
    AssociateExtension("qyt", "", "", 0);
    EXPECT_FALSE(QFileInfo::exists(data + "/applications/quillary.desktop"));
    EXPECT_EQ(QueryDefault(Palette), "other.desktop");
    EXPECT_FALSE(MimeApps().contains("quillary.desktop"));
    EXPECT_TRUE(MimeApps().contains("text/plain=editor.desktop;\n"));
}

TEST_F(FileAssociationTest, DialogShowsOneBoxPerExtensionWithItsBinding) {
    AssociateExtension("qyt", "Quillary", "Diagram template palette", 0, "/usr/bin/quillary");
    // The standard filter gives two boxes, checked only where this program already holds the
    // binding.
    const auto form = CreateFormatAssociation(TFormatAssociateClass::Register, StandardFormatFilter(), {0}, false, false);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "Associate file formats with Quillary");
    ASSERT_EQ(form->Boxes().size(), 2u);
    EXPECT_EQ(form->Boxes()[0]->text(), "Diagram (*.qyd)");
    EXPECT_EQ(form->Boxes()[1]->text(), "Diagram template palette (*.qyt)");
    EXPECT_FALSE(form->Boxes()[0]->isChecked());
    EXPECT_TRUE(form->Boxes()[1]->isChecked());
    EXPECT_EQ(form->CancelButton()->text(), "Cancel");
    EXPECT_FALSE(form->AllButton()->isHidden());

    // With both trailing flags true, every box starts checked and Cancel reads "Skip".
    const auto firstRun = CreateFormatAssociation(TFormatAssociateClass::Register, StandardFormatFilter(), {0}, true, true);
    EXPECT_EQ(firstRun->CancelButton()->text(), "Skip");
    EXPECT_TRUE(firstRun->Boxes()[0]->isChecked() && firstRun->Boxes()[1]->isChecked());

    // A filter with a single format hides All and None. A filter whose pattern names no extension
    // yields no form at all.
    const auto single = CreateFormatAssociation(TFormatAssociateClass::Plain, "Diagram (*.qyd)|*.qyd|", {0}, false, false);
    EXPECT_TRUE(single->AllButton()->isHidden() && single->NoneButton()->isHidden());
    EXPECT_FALSE(CreateFormatAssociation(TFormatAssociateClass::Plain, "Anything|*|", {0}, false, false));
}

TEST_F(FileAssociationTest, FilterListsGiveOneCaptionPerExtension) {
    // Extensions come from the description: "Plain *.txt, *.md files" gives .txt and .md, although
    // its pattern lists only *.txt. The description is cut before the extensions, so it reads
    // "Plain". Pictures gets icon 3, and both later filters get 7, so a filter past the end of the
    // index list takes its last value.
    const std::vector<TFormatChoice> choices =
        FormatChoices("Pictures (*.png;*.jpg)|*.png;*.jpg|Plain *.txt, *.md files|*.txt|Diagram (*.qyd)|*.qyd|", {3, 7});
    const QStringList expected{"Pictures (*.png)", "Pictures (*.jpg)", "Plain (*.txt)", "Plain (*.md)", "Diagram (*.qyd)"};
    ASSERT_EQ(choices.size(), size_t(expected.size()));
    for (size_t i = 0; i < choices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(choices[i].Caption, expected[qsizetype(i)]);
        EXPECT_EQ(choices[i].IconIndex, i < 2 ? 3 : 7);
    }
    EXPECT_EQ(ExtensionOfCaption("Diagram template palette (*.qyt)"), ".qyt");
    EXPECT_EQ(DescriptionOfCaption("Diagram template palette (*.qyt)"), "Diagram template palette");
}

// OK binds the checked types and unbinds the unchecked types that this program held, leaving the
// other program's binding alone. It writes a thumbnailer only while every type is bound.
TEST_F(FileAssociationTest, OkBindsCheckedTypesUnbindsOwnAndLeavesOthersAlone) {
    InstallOtherProgram();
    WriteText(config + "/mimeapps.list", "[Default Applications]\napplication/x-quillary-palette=other.desktop;\n");
    auto form = CreateFormatAssociation(TFormatAssociateClass::Register, StandardFormatFilter(), {0}, false, false);
    // Unchecked because the palette belongs to the other program, not to this one.
    EXPECT_FALSE(form->Boxes()[1]->isChecked());  // bound to the other program
    form->Boxes()[0]->setChecked(true);
    // With the description box cleared, the MIME package is written without a comment element.
    form->DescriptionBox()->setChecked(false);
    form->AssociateButton()->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(QueryDefault(Diagram), "quillary.desktop");
    EXPECT_EQ(QueryDefault(Palette), "other.desktop");
    EXPECT_FALSE(ReadText(data + "/mime/packages/application-x-quillary-diagram.xml").contains("<comment>"));
    // Not every type is bound: no thumbnailer.
    EXPECT_FALSE(QFileInfo::exists(ThumbnailerPath()));

    form = CreateFormatAssociation(TFormatAssociateClass::Register, StandardFormatFilter(), {0}, false, false);
    form->AllButton()->click();
    form->AssociateButton()->click();
    EXPECT_EQ(QueryDefault(Palette), "quillary.desktop");
    EXPECT_EQ(EntryValue(ReadText(ThumbnailerPath()), "MimeType"), Diagram + ";" + Palette + ";");

    form = CreateFormatAssociation(TFormatAssociateClass::Register, StandardFormatFilter(), {0}, false, false);
    // Unchecking a type this program holds unbinds it, which gives it back to the other program
    // and removes the thumbnailer.
    form->Boxes()[1]->setChecked(false);
    form->AssociateButton()->click();
    EXPECT_EQ(QueryDefault(Diagram), "quillary.desktop");
    EXPECT_EQ(QueryDefault(Palette), "other.desktop");
    EXPECT_FALSE(QFileInfo::exists(ThumbnailerPath()));

    // Cancel writes nothing.
    const QString before = MimeApps();
    form = CreateFormatAssociation(TFormatAssociateClass::Register, StandardFormatFilter(), {0}, false, false);
    // None clears every box, but Cancel leaves the association list as it was.
    form->NoneButton()->click();
    form->CancelButton()->click();
    EXPECT_EQ(MimeApps(), before);
}

TEST_F(FileAssociationTest, ThumbnailerCommandRunAsAFileManagerDoesGivesThePicture) {
    // The program lies in a folder whose name needs quoting and escaping.
    const QString folder = dir.filePath("bin dir 100% \"quoted\"");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString cli = folder + "/quillary-cli";
    ASSERT_TRUE(QFile::link(QUILLARY_CLI_PATH, cli));
    InstallThumbnailer({Diagram, Palette}, cli);

    const QString document = dir.filePath("plan.qyd");
    int code = -1;
    // Writes the document that the thumbnailer is then asked to draw, and must succeed first.
    RunProgram(QUILLARY_CLI_PATH, {"gallery", document}, &code);
    ASSERT_EQ(code, 0);
    const QString output = dir.filePath("thumb.png");
    // Parses Exec as a file manager does, filling %i, %o and %s with the input, the output and the
    // size.
    QStringList args = ExecArguments(EntryValue(ReadText(ThumbnailerPath()), "Exec"),
                                     {{'i', document}, {'o', output}, {'s', "128"}});
    ASSERT_GE(args.size(), 1);
    EXPECT_EQ(args[0], cli);
    EXPECT_EQ(EntryValue(ReadText(ThumbnailerPath()), "TryExec"), cli);
    const QString program = args.takeFirst();
    RunProgram(program, args, &code);
    ASSERT_EQ(code, 0);
    const QImage picture(output);
    // The picture has the requested 128 by 128 size and keeps an alpha channel.
    EXPECT_EQ(picture.size(), QSize(128, 128));
    EXPECT_TRUE(picture.hasAlphaChannel());

    RemoveThumbnailer();
    EXPECT_FALSE(QFileInfo::exists(ThumbnailerPath()));
}

}  // namespace
}  // namespace quillary
