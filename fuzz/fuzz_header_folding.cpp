// Header line list: any values set into a header list. Every header keeps its place; its lines
// hold no CR or LF (a line break in a value that is not a fold becomes a blank), its first line
// holds its name and the others begin with a blank, no line is empty; the value reads back with
// the same characters (folding and unfolding only change blanks and line breaks); a parameter
// set on "Content-Type" reads back as set.
//
// Input: values separated by bare LFs (a CR LF stays inside a value), set in turn as "Subject",
// "To", "X-Note" and "Comments".
#include "FuzzSupport.h"

#include "message/CvHeaderList.h"

namespace {

const QString Names[] = {QStringLiteral("Subject"), QStringLiteral("To"), QStringLiteral("X-Note"),
                         QStringLiteral("Comments")};

// The text without blanks and control characters: what folding and unfolding must keep.
QString Visible(const QString& AText)
{
    QString visible;
    for (const QChar c : AText)
        if (!CvIsControlOrSpace(c))
            visible += c;
    return visible;
}

void CheckLines(const TCvHeaderList& AList)
{
    for (const QString& line : AList.Lines()) {
        FuzzCheck(!line.contains(u'\r') && !line.contains(u'\n'), "a line holds CR or LF",
                  AList.Text());
        FuzzCheck(!line.isEmpty(), "an empty line would end the header block", AList.Text());
    }
}

// The lines of the header AName: its first line and the continuation lines after it.
void CheckHeaderLines(const TCvHeaderList& AList, const QString& AName)
{
    const int index = AList.IndexOfName(AName);
    FuzzCheck(index >= 0, "a header set to a value is missing", AList.Text());
    FuzzCheck(AList[index].startsWith(AName + u':'), "the first line does not hold the name",
              AList.Text());
    for (int i = index + 1; i < AList.Count() && AList.Names(i).isEmpty(); ++i)
        FuzzCheck(AList[i].startsWith(u' ') || AList[i].startsWith(u'\t'),
                  "a line of a header is neither its first line nor a continuation", AList.Text());
}

void SetAndCheck(TCvHeaderList& AList, const QString& AName, const QString& AValue)
{
    const int before = AList.IndexOfName(AName);
    const QString from = AList.Values(QStringLiteral("From"));
    AList.SetValue(AName, AValue);
    const QString read = AList.Values(AName);
    FuzzCheck(AList.Values(QStringLiteral("From")) == from, "another header changed");
    if (AValue.isEmpty()) {
        FuzzCheck(AList.IndexOfName(AName) < 0, "an emptied header is still there");
        return;
    }
    if (before >= 0)
        FuzzCheck(AList.IndexOfName(AName) == before, "a header moved", AList.Text());
    CheckLines(AList);
    CheckHeaderLines(AList, AName);
    FuzzCheck(Visible(read) == Visible(AValue), "the value reads back with other characters",
              AValue + u'\n' + AList.Text());
}

void CheckParam(TCvHeaderList& AList, const QString& AValue)
{
    if (AValue.contains(u'\r'))
        return; // a line break in a parameter becomes a blank
    const QString name = QStringLiteral("Content-Type");
    AList.SetValue(name, QStringLiteral("multipart/mixed; charset=utf-8"));
    AList.SetParam(name, QStringLiteral("boundary"), AValue);
    CheckLines(AList);
    FuzzCheck(AList.Params(name, QStringLiteral("boundary")) == CvTrim(AValue).toString(),
              "a parameter reads back changed", AValue + u'\n' + AList.Text());
    FuzzCheck(AList.Params(name, QStringLiteral("charset")) == QStringLiteral("utf-8"),
              "another parameter changed", AList.Text());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    TCvHeaderList list;
    list.Add(QStringLiteral("From: a@example.com"));
    list.Add(QStringLiteral("Subject: earlier"));
    list.Add(QStringLiteral(" continued"));
    list.Add(QStringLiteral("Date: Sun, 5 Jan 2014 13:04:05 +0100"));

    const QStringList values = FuzzPieces(FuzzText(AData, ASize));
    for (qsizetype i = 0; i < values.size(); ++i) {
        SetAndCheck(list, Names[i % std::size(Names)], values[i]);
        CheckParam(list, values[i]);
    }
    // The same values once more into a fresh list with a short fold length, which folds often.
    TCvHeaderList narrow;
    narrow.SetFoldLength(20);
    for (qsizetype i = 0; i < values.size(); ++i) {
        SetAndCheck(narrow, Names[i % std::size(Names)], values[i]);
        narrow.AddValue(QStringLiteral("X-Added"), values[i]);
    }
    CheckLines(narrow);
    QStringList extracted;
    narrow.Extract(QStringLiteral("X-Added"), extracted);
    QStringList std;
    narrow.ConvertToStdValues(std);
    return 0;
}
