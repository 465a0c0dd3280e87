#pragma once
// Which attachment files are there, for what the user sees before and as a run starts: the
// greyed entries of the window's attachment list, the question before a run and the run's first
// log lines. The user-interface thread asks, so the files are looked at all at once and waited
// for at most GlanceBound in all (CvLookAtFiles): a file on a file system that stopped answering
// (a hard network mount whose server went away) never holds the window. Such a file is neither
// there nor missing but Unanswered, a state of its own; the delivery looks at it again within
// the full answer bound and fails, pausing the run, if it still gets no answer.
// Thread: any. The paths are the user's own.

#include <QStringList>

#include <chrono>

struct TAttachmentCheck {
    // Short enough for the window to answer meanwhile, long enough for a network share that is
    // slow but there.
    static constexpr std::chrono::milliseconds GlanceBound{200};

    QStringList Missing;    // no regular file at the path
    QStringList Unanswered; // no answer from the file system within GlanceBound
};

// APaths checked as above, each list in the order of APaths.
TAttachmentCheck CvCheckAttachments(const QStringList& APaths);
