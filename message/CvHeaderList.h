#pragma once
// Header lines ("Name: value", with continuation lines that begin with a space or a tab) in
// order. Names compare without regard to case. Setting a value folds the line at FoldLength
// columns after a space, tab or comma outside double quotes, and always where the value already
// holds CR LF and a space (as between encoded-words); reading a value unfolds it.
//
// Values may come from users and templates: when a value is set with folding, a CR or LF in it
// that is not part of a fold (CR LF and a blank) becomes a blank, and a fold leaves no empty
// line, so a value can neither end the header nor add a header line. Lines added as they are
// (Add, AddStrings) are kept unchanged. Nothing here throws.

#include "coders/CvGlobalProtocols.h"

#include <QString>
#include <QStringList>

class TCvHeaderList {
public:
    explicit TCvHeaderList(TCvHeaderQuotingType AQuoteType = QuoteRFC822);

    // --- the lines ---
    int Count() const { return int(FLines.size()); }
    const QString& operator[](int AIndex) const { return FLines[AIndex]; }
    const QStringList& Lines() const { return FLines; }
    void Add(const QString& ALine) { FLines.append(ALine); }
    void Insert(int AIndex, const QString& ALine) { FLines.insert(AIndex, ALine); }
    void Delete(int AIndex) { FLines.removeAt(AIndex); }
    void Clear() { FLines.clear(); }
    // Copies AOther's lines (not its settings).
    void AssignLines(const TCvHeaderList& AOther) { FLines = AOther.FLines; }
    void SetLines(const QStringList& ALines) { FLines = ALines; }
    // Every line followed by CR LF.
    QString Text() const;

    // --- settings ---
    QString NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(const QString& ASeparator) { FNameValueSeparator = ASeparator; }
    bool UnfoldLines() const { return FUnfoldLines; }
    void SetUnfoldLines(bool AValue) { FUnfoldLines = AValue; }
    bool FoldLines() const { return FFoldLines; }
    void SetFoldLines(bool AValue) { FFoldLines = AValue; }
    int FoldLength() const { return FFoldLength; }
    void SetFoldLength(int AValue) { FFoldLength = AValue; }
    TCvHeaderQuotingType QuoteType() const { return FQuoteType; }

    // --- headers ---
    // Index of the first line of the header AName, or -1.
    int IndexOfName(const QString& AName) const;
    // The header name of line AIndex (empty for a line without the separator).
    QString Names(int AIndex) const;
    // The unfolded value of the first header AName; empty when there is none.
    QString Values(const QString& AName) const;
    // Sets the first header AName in place (appending it when missing); an empty value removes
    // it with its continuation lines.
    void SetValue(const QString& AName, const QString& AValue);
    // Appends "AName: AValue", folded, when both are non-empty.
    void AddValue(const QString& AName, const QString& AValue);
    // Appends AOther's lines as they are.
    void AddStrings(const TCvHeaderList& AOther);
    // Appends each "name=value" line of AList through AddValue.
    void AddStdValues(const QStringList& AList);
    // Appends "name=value" (unfolded) for every header.
    void ConvertToStdValues(QStringList& ADest) const;
    // Appends the unfolded value of every header named AName.
    void Extract(const QString& AName, QStringList& ADest) const;

    // A parameter of the header's value; see QuoteTypeFor for the quoting rule.
    QString Params(const QString& AName, const QString& AParam) const;
    // Sets, replaces or (empty AValue) removes a parameter; a header that is absent stays absent.
    void SetParam(const QString& AName, const QString& AParam, const QString& AValue);
    // The text after the first ";" of the value, trimmed.
    QString AllParams(const QString& AName) const;
    // Keeps the main value and appends "; " + AParams (when not empty); nothing when absent.
    void SetAllParams(const QString& AName, const QString& AParams);

private:
    QString ValueAt(int AIndex) const;
    // Index after the line AIndex and its continuation lines.
    int EndOfHeader(int AIndex) const;
    QStringList Fold(const QString& ALine) const;
    TCvHeaderQuotingType QuoteTypeFor(const QString& AName) const;

    QStringList FLines;
    QString FNameValueSeparator = QStringLiteral(": ");
    bool FUnfoldLines = true;
    bool FFoldLines = true;
    int FFoldLength = 78;
    TCvHeaderQuotingType FQuoteType;
};
