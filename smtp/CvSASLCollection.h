#pragma once
// Defines TCvSASLEntries.
// The SASL mechanisms a client may log in with, in order of preference, and the reading of the
// mechanisms a server announces in its capability lines.
//
// Entries refer to mechanisms owned elsewhere: a mechanism must outlive the list or be removed
// from it first.

#include "smtp/CvSASL.h"

#include <QStringList>
#include <vector>

class TCvTCPConnection;

class TCvSASLEntries {
public:
    int Count() const { return int(FEntries.size()); }
    TCvSASL& Items(int AIndex) const { return *FEntries.at(size_t(AIndex)); }
    void Add(TCvSASL& AMechanism) { FEntries.push_back(&AMechanism); }
    void Clear() { FEntries.clear(); }

    // Appends the mechanisms announced in lines "AUTH LOGIN PLAIN" or "AUTH=LOGIN" (key
    // compared ignoring case, names upper-cased), each once, in order of appearance.
    static void ParseCapaReplyToList(const QStringList& ACapaReply, QStringList& ADestList,
                                     const QString& AAuthString = QStringLiteral("AUTH"));
    static QStringList ParseCapaReply(const QStringList& ACapaReply,
                                      const QString& AAuthString = QStringLiteral("AUTH"));

    // Whether a refused mechanism is followed by the next one the server announces (the
    // default); without, only the first configured mechanism the server announces is tried.
    bool FallBack() const { return FFallBack; }
    void SetFallBack(bool AValue) { FFallBack = AValue; }

    // Tries the configured mechanisms that the server announces, in order, with ACmd followed
    // by the mechanism's name; the first success ends the login. Throws ECvSASLMechNeeded,
    // ECvSASLNotSupported, ECvSASLNotReady, or the last refusal as reply error, whose text ends
    // with the refused mechanism's FailureDetail when it has one. A server that keeps sending
    // 334 after a few answered challenges: ECvSASLException "Authentication failed: the server
    // kept asking." (the connection is then mid-exchange: disconnect it).
    void LoginSASL(const QString& ACmd, const QStringList& ACapaReply, TCvTCPConnection& AClient,
                   const QString& AAuthString = QStringLiteral("AUTH")) const;

private:
    static bool TryMechanism(TCvSASL& AMechanism, const QString& ACmd, TCvTCPConnection& AClient);

    std::vector<TCvSASL*> FEntries;
    bool FFallBack = true;
};
