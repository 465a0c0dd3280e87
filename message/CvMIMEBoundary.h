#pragma once
// The stack of MIME boundaries open while a message is written, each with the index of the part
// that opened it (-1 for the message itself). The top is the most recently pushed entry.

#include "platform/CvException.h"

#include <QString>
#include <QStringList>

CV_DECLARE_EXCEPTION(ECvBoundaryStackEmpty, ECvException)

class TCvMIMEBoundary {
public:
    void Push(const QString& ABoundary, int AParentPart);
    // Throws ECvBoundaryStackEmpty when the stack is empty.
    void Pop();
    void Clear();
    int Count() const { return int(FBoundaries.size()); }
    // The top boundary, or empty when the stack is empty.
    QString Boundary() const;
    // The top parent-part index, or -1 when the stack is empty.
    int ParentPart() const;

private:
    QStringList FBoundaries;
    QStringList FParentParts; // decimal text, parallel to FBoundaries
};
