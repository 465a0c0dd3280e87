#pragma once
// Field values in a merged Markdown or HTML body. The merge cannot escape them itself: the
// plain-text part wants them as they are, the HTML part HTML-escaped, and both are made from the
// one merged body a delivery carries. So the merge encloses each value it puts in (not those of
// {{{x}}} and {{&x}}, which go in raw) between U+FDD0 and U+FDD1, two Unicode noncharacters
// (reserved for a program's internal use, never part of interchange text), and the message is
// made from that: CvUnmarkedText for the plain part, CvEscapedMarkedText for the HTML.
// A value's own noncharacters U+FDD0 and U+FDD1 are dropped, so that it cannot end its marks.
// Never throws.

#include <QString>

// The two marks, for a reader that must tell which characters of a text a value put in.
inline constexpr char16_t CvValueStart = u'\xFDD0';
inline constexpr char16_t CvValueEnd = u'\xFDD1';

QString CvMarkedValue(const QString& AValue);
// Without the marks: the values as they are.
QString CvUnmarkedText(const QString& AText);
// The marked values HTML-escaped (CvHtmlEscaped), the marks dropped.
QString CvEscapedMarkedText(const QString& AText);
// The marked values HTML-escaped, the marks kept around them (BodyImages.h reads them so).
QString CvEscapedKeepingMarks(const QString& AText);
// & < > " and ' as character references: text safe in an element and in a quoted attribute.
QString CvHtmlEscaped(const QString& AText);
