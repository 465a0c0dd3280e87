/*
 * Two parallel lists form one stack with its top at index 0, so each change must touch both.
 */
#include "message/CvMIMEBoundary.h"

void TCvMIMEBoundary::Push(const QString& ABoundary, int AParentPart)
{
    FBoundaries.prepend(ABoundary);
    FParentParts.prepend(QString::number(AParentPart));
}

void TCvMIMEBoundary::Pop()
{
    // Checked before either list changes, so a failed Pop leaves the stack intact.
    if (FBoundaries.isEmpty())
        throw ECvBoundaryStackEmpty(QStringLiteral("List index out of bounds (0)"));
    FBoundaries.removeFirst();
    FParentParts.removeFirst();
}

void TCvMIMEBoundary::Clear()
{
    FBoundaries.clear();
    FParentParts.clear();
}

QString TCvMIMEBoundary::Boundary() const
{
    return FBoundaries.isEmpty() ? QString() : FBoundaries.first();
}

int TCvMIMEBoundary::ParentPart() const
{
    return FParentParts.isEmpty() ? -1 : FParentParts.first().toInt();
}
