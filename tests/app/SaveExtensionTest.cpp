// A file saved under a typed name without an extension gets the one of its dialog's filter, so
// that the dialog which loads such files shows it.
#include "RunFixture.h"

#include <QAction>
#include <QFile>

#include <functional>

namespace {

using TSaveExtensionTest = TRunWindowTest;

TEST_F(TSaveExtensionTest, EachSaveCommandAddsItsFiltersExtension)
{
    Tf_main& W = Prepare({"a@x"});
    Start(W); // a shown run, for Save Log As
    const struct {
        const char* Command;
        const char* Typed;
        const char* Saved; // the extensions the issue names for these commands
    } Rows[] = {
        {"SaveemailtoFile1", "mail", "mail.etmp"},   {"SavetoFile1", "list", "list.elst"},
        {"Export1", "export", "export.txt"},         {"SaveLogAs1", "log", "log.csv"},
        {"SavetoFile1", "named.list", "named.list"}, // an extension of its own stays
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Command);
        FUI.FileAnswers = {TempPath(QString::fromLatin1(Row.Typed))};
        Action(Row.Command)->trigger();
        EXPECT_TRUE(QFile::exists(TempPath(QString::fromLatin1(Row.Saved))));
        if (QString::fromLatin1(Row.Typed) != QString::fromLatin1(Row.Saved)) {
            EXPECT_FALSE(QFile::exists(TempPath(QString::fromLatin1(Row.Typed))));
        }
    }
}

} // namespace
