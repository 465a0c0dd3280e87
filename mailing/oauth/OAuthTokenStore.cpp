#include "mailing/oauth/OAuthTokenStore.h"

#include <QStringList>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// A provider's lifetime is untrusted: kept within what a token plausibly lives, so that the
// expiry never overflows the clock and a token is never trusted for days.
constexpr qint64 ShortestLifetimeSec = 60;
constexpr qint64 LongestLifetimeSec = 24 * 60 * 60;

struct TSignIn {
    QStringList RefreshTokens; // oldest first; the last is the newest
    QString AccessToken;
    TOAuthTokenStore::TClock::time_point Expiry;
};

} // namespace

struct TOAuthTokenStore::TState {
    mutable std::mutex Lock;
    std::vector<TSignIn> SignIns;
    // Held while the listener runs, so that removing it waits for a call under way.
    std::mutex ListenerLock;
    TRotated Rotated;

    // The sign-in ARefreshToken belongs to, or nullptr; const or not as ASelf.
    template <class TSelf> static auto* Find(TSelf& ASelf, const QString& ARefreshToken)
    {
        decltype(&ASelf.SignIns.front()) Found = nullptr;
        for (auto& Each : ASelf.SignIns)
            if (!Found && Each.RefreshTokens.contains(ARefreshToken))
                Found = &Each;
        return Found;
    }
    TSignIn& FindOrAdd(const QString& ARefreshToken)
    {
        if (TSignIn* Found = Find(*this, ARefreshToken))
            return *Found;
        SignIns.push_back({{ARefreshToken}, {}, {}});
        return SignIns.back();
    }
};

TOAuthTokenStore& TOAuthTokenStore::Instance()
{
    static TOAuthTokenStore Store;
    return Store;
}

TOAuthTokenStore::TOAuthTokenStore() : F(std::make_unique<TState>()) {}

TOAuthTokenStore::~TOAuthTokenStore() = default;

QString TOAuthTokenStore::NewestRefreshToken(const QString& ARefreshToken) const
{
    const std::lock_guard Guard(F->Lock);
    const TSignIn* Found = TState::Find(*F, ARefreshToken);
    return Found ? Found->RefreshTokens.last() : ARefreshToken;
}

QString TOAuthTokenStore::AccessToken(const QString& ARefreshToken, int AMarginSec,
                                      TClock::time_point ANow) const
{
    const std::lock_guard Guard(F->Lock);
    const TSignIn* Found = TState::Find(*F, ARefreshToken);
    if (!Found || Found->AccessToken.isEmpty() ||
        Found->Expiry - std::chrono::seconds(AMarginSec) <= ANow)
        return {};
    return Found->AccessToken;
}

void TOAuthTokenStore::Remember(const QString& AUsedRefreshToken, const QString& AAccessToken,
                                qint64 AExpiresInSec, const QString& ANewRefreshToken,
                                TClock::time_point ANow)
{
    bool Rotated = false;
    {
        const std::lock_guard Guard(F->Lock);
        TSignIn& SignIn = F->FindOrAdd(AUsedRefreshToken);
        SignIn.AccessToken = AAccessToken;
        SignIn.Expiry = ANow + std::chrono::seconds(std::clamp(AExpiresInSec, ShortestLifetimeSec,
                                                               LongestLifetimeSec));
        if (!ANewRefreshToken.isEmpty() && !SignIn.RefreshTokens.contains(ANewRefreshToken)) {
            SignIn.RefreshTokens << ANewRefreshToken;
            Rotated = true;
        }
    }
    if (!Rotated)
        return;
    const std::lock_guard Guard(F->ListenerLock);
    if (F->Rotated)
        F->Rotated();
}

void TOAuthTokenStore::SetRotatedListener(TRotated AListener)
{
    const std::lock_guard Guard(F->ListenerLock);
    F->Rotated = std::move(AListener);
}

void TOAuthTokenStore::ForgetAccessToken(const QString& ARefreshToken)
{
    const std::lock_guard Guard(F->Lock);
    if (TSignIn* Found = TState::Find(*F, ARefreshToken))
        Found->AccessToken.clear();
}
