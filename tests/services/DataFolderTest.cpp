/*
 * Checks the order in which FindDataFolder looks for the data: a Flowchart.qyt beside the
 * executable wins, then one in share/quillary next to its bin folder, and with neither the
 * executable's own folder comes back.
 */
#include "services/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillary {
namespace {

// An ASSERT in a void helper returns only from the helper, so a failed open here does not stop the
// calling test by itself.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(DataFolder, BesideTheExecutableFirstThenShareQuillary) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("bin")) && dir.mkpath(QStringLiteral("share/quillary")));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString share = dir.filePath(QStringLiteral("share/quillary"));

    EXPECT_EQ(FindDataFolder(bin), bin);  // nothing anywhere: the executable's folder
    Touch(share + QStringLiteral("/Flowchart.qyt"));
    EXPECT_EQ(FindDataFolder(bin), share);
    // A trailing slash on the executable's folder leads to the same share folder.
    EXPECT_EQ(FindDataFolder(bin + QStringLiteral("/")), share);
    Touch(bin + QStringLiteral("/Flowchart.qyt"));
    EXPECT_EQ(FindDataFolder(bin), bin);
}

}  // namespace
}  // namespace quillary
