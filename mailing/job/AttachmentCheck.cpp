#include "mailing/job/AttachmentCheck.h"

#include "platform/CvBoundedFile.h"

TAttachmentCheck CvCheckAttachments(const QStringList& APaths)
{
    TAttachmentCheck check;
    const std::vector<TCvFileLook> looks = CvLookAtFiles(APaths, TAttachmentCheck::GlanceBound);
    for (qsizetype i = 0; i < APaths.size(); ++i) {
        if (looks[size_t(i)].Kind == TCvFileKind::NoAnswer)
            check.Unanswered << APaths[i];
        else if (looks[size_t(i)].Kind != TCvFileKind::Regular)
            check.Missing << APaths[i];
    }
    return check;
}
