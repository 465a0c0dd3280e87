#pragma once
// Saves the message one recipient of the session would get (personalised, as a run sends it) as
// a ".eml" file, for the eMail tab's "Save Message As..." and the preview's. Main thread.

#include <QString>

#include <functional>

class TCvUserInterface;
class TMailingSession;

// AAskFileName names the file (empty: the user cancelled). A problem that stops the message
// (a template, a missing personal attachment) or a failed save is told in an error box through
// AUI; a sender or recipient that is not a valid address propagates (ECvInvalidEMailAddress).
void SaveRecipientMessage(TCvUserInterface& AUI, const TMailingSession& ASession, int AIndex,
                          const std::function<QString()>& AAskFileName);
