// Design-style file filters in the form Qt's file dialogs take.
#include "platform/ui/CvFileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(TCvFileFilterTest, ConvertsEachPair)
{
    const struct {
        const char* Design;
        const char* Qt;
    } Rows[] = {
        {"Email lists (*.elst)|*.elst", "Email lists (*.elst)"},
        {"Email templates (*.etmp)|*.etmp", "Email templates (*.etmp)"},
        // "*.*" also matches names without a dot here.
        {"All Files (*.*)|*.*", "All Files (*)"},
        {"Texts|*.txt;*.csv|All|*.*", "Texts (*.txt *.csv);;All (*)"},
        {"", ""},
    };
    for (const auto& Row : Rows)
        EXPECT_EQ(CvQtFileFilter(QString::fromLatin1(Row.Design)).toStdString(), Row.Qt)
            << Row.Design;
}

TEST(TCvFileFilterTest, ATypedNameWithoutExtensionGetsTheFirstPatterns)
{
    const struct {
        const char* Name;
        const char* Filter;
        const char* Expected;
    } Rows[] = {
        {"/home/u/list", "Email lists (*.elst)|*.elst", "/home/u/list.elst"},
        {"/home/u/mail", "Email templates (*.etmp)|*.etmp", "/home/u/mail.etmp"},
        {"/home/u/log", "CSV files (*.csv)|*.csv", "/home/u/log.csv"},
        {"/home/u/all", "Text files (*.txt)|*.txt|All Files (*.*)|*.*", "/home/u/all.txt"},
        // A name with an extension of its own keeps it, whatever the filter says.
        {"/home/u/list.elst", "Email lists (*.elst)|*.elst", "/home/u/list.elst"},
        {"/home/u/list.txt", "Email lists (*.elst)|*.elst", "/home/u/list.txt"},
        // A dot in a folder's name is no extension of the file.
        {"/home/u.v/list", "Email lists (*.elst)|*.elst", "/home/u.v/list.elst"},
        // "*.*" names no extension; a cancelled dialog stays cancelled.
        {"/home/u/list", "All Files (*.*)|*.*", "/home/u/list"},
        {"", "Email lists (*.elst)|*.elst", ""},
    };
    for (const auto& Row : Rows)
        EXPECT_EQ(
            CvWithFilterExtension(QString::fromLatin1(Row.Name), QString::fromLatin1(Row.Filter))
                .toStdString(),
            Row.Expected)
            << Row.Name << " " << Row.Filter;
}

} // namespace
