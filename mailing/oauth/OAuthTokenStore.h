#pragma once
// Defines TOAuthTokenStore: what the process learned from token endpoints, for every sign-in it
// used: the access token with its expiry, so that each delivery does not refresh, and the
// refresh tokens a provider gave in place of the one sent (rotation), so that the newest is the
// one used next and the one saved.
//
// A sign-in is known by any of its refresh tokens, the first (as the settings hold it) or any
// later one. Wiring: the window and the command line tool listen for rotations
// (SetRotatedListener) and then, on their main thread, replace the refresh token they hold with
// NewestRefreshToken(<that token>) and store it (the old one may already be revoked by the
// provider).
//
// One store per process (Instance); every member may be called from any thread. The tokens pass
// through here in clear, in memory only.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class TOAuthTokenStore {
public:
    using TClock = std::chrono::steady_clock;

    static TOAuthTokenStore& Instance();

    TOAuthTokenStore();
    ~TOAuthTokenStore();
    TOAuthTokenStore(const TOAuthTokenStore&) = delete;
    TOAuthTokenStore& operator=(const TOAuthTokenStore&) = delete;

    // The newest refresh token of the sign-in ARefreshToken belongs to; ARefreshToken itself when
    // none replaced it (or it is unknown here).
    QString NewestRefreshToken(const QString& ARefreshToken) const;
    // The sign-in's access token when it stays valid for at least AMarginSec from ANow; else
    // empty.
    QString AccessToken(const QString& ARefreshToken, int AMarginSec,
                        TClock::time_point ANow = TClock::now()) const;
    // What the token endpoint gave for the sign-in of AUsedRefreshToken: an access token valid
    // for AExpiresInSec from ANow (untrusted: taken as 60 s to 24 h whatever it says) and, when
    // rotated, ANewRefreshToken (empty: not rotated).
    void Remember(const QString& AUsedRefreshToken, const QString& AAccessToken,
                  qint64 AExpiresInSec, const QString& ANewRefreshToken,
                  TClock::time_point ANow = TClock::now());
    // Drops the sign-in's access token (the server refused it), so that the next use refreshes.
    void ForgetAccessToken(const QString& ARefreshToken);

    // Called after Remember learned a new refresh token, on the thread that called Remember (a
    // delivery's worker), so that the owner of the settings stores it at once: the old one may
    // be revoked already, and a process killed before its next save would lose the new one. One
    // listener per store; an empty function removes it, and once that returns no call is under
    // way any more. The listener must not call back into the store's setter.
    using TRotated = std::function<void()>;
    void SetRotatedListener(TRotated AListener);

private:
    struct TState;
    std::unique_ptr<TState> F;
};
