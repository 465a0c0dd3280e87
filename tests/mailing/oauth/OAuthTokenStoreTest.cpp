// The process's memory of sign-ins: the newest refresh token after rotations, and the access
// token used only while it stays valid beyond the margin.

#include "mailing/oauth/OAuthTokenStore.h"

#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace std::chrono_literals;

TEST(OAuthTokenStoreTest, ARotatedTokenLeadsFromEveryEarlierOneToTheNewest)
{
    TOAuthTokenStore store;
    const auto now = TOAuthTokenStore::TClock::now();
    EXPECT_EQ(store.NewestRefreshToken("r1"), "r1");
    store.Remember("r1", "a1", 3600, "r2", now);
    store.Remember("r2", "a2", 3600, "r3", now);
    store.Remember("other", "b1", 3600, "", now);
    for (const char* token : {"r1", "r2", "r3"})
        EXPECT_EQ(store.NewestRefreshToken(token), "r3") << token;
    EXPECT_EQ(store.NewestRefreshToken("other"), "other");
    // One access token per sign-in, whichever of its refresh tokens names it.
    EXPECT_EQ(store.AccessToken("r1", 60, now), "a2");
    EXPECT_EQ(store.AccessToken("other", 60, now), "b1");
}

TEST(OAuthTokenStoreTest, AnAccessTokenServesUntilItExpiresWithinTheMargin)
{
    TOAuthTokenStore store;
    const auto now = TOAuthTokenStore::TClock::now();
    store.Remember("r", "a", 120, "", now);
    EXPECT_EQ(store.AccessToken("r", 60, now), "a");
    EXPECT_EQ(store.AccessToken("r", 60, now + 59s), "a");
    EXPECT_EQ(store.AccessToken("r", 60, now + 60s), "");
    EXPECT_EQ(store.AccessToken("unknown", 60, now), "");
    store.Remember("r", "a", 3600, "", now);
    store.ForgetAccessToken("r");
    EXPECT_EQ(store.AccessToken("r", 60, now), "");
}

} // namespace

// The lifetime comes from the provider: one beyond any clock (the largest a JSON integer gives)
// or below zero is kept within 60 s to 24 h, never overflowing the expiry.
TEST(OAuthTokenStoreTest, ALifetimeOutOfAllReasonIsKeptWithinOneMinuteAndOneDay)
{
    const auto now = TOAuthTokenStore::TClock::now();
    const struct {
        qint64 ExpiresInSec;
        std::chrono::seconds Lifetime;
    } rows[] = {
        {3600, 3600s},                             // as given
        {std::numeric_limits<qint64>::max(), 24h}, // at most a day
        {qint64(1) << 53, 24h},
        {0, 60s}, // at least a minute
        {-5, 60s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ExpiresInSec);
        TOAuthTokenStore store;
        store.Remember("r", "a", row.ExpiresInSec, "", now);
        EXPECT_EQ(store.AccessToken("r", 0, now + row.Lifetime - 1s), "a");
        EXPECT_EQ(store.AccessToken("r", 0, now + row.Lifetime), "");
    }
}

// The listener hears of a new refresh token, and only of one: a refresh that keeps the token,
// or gives one already known, is no rotation.
TEST(OAuthTokenStoreTest, TheListenerHearsOfEachNewRefreshTokenOnly)
{
    TOAuthTokenStore store;
    int rotations = 0;
    store.SetRotatedListener([&] { ++rotations; });
    store.Remember("r1", "a1", 3600, "", TOAuthTokenStore::TClock::now());
    EXPECT_EQ(rotations, 0);
    store.Remember("r1", "a2", 3600, "r2", TOAuthTokenStore::TClock::now());
    EXPECT_EQ(rotations, 1);
    EXPECT_EQ(store.NewestRefreshToken("r1"), "r2") << "known when the listener is told";
    store.Remember("r2", "a3", 3600, "r2", TOAuthTokenStore::TClock::now());
    EXPECT_EQ(rotations, 1);
    store.SetRotatedListener({});
    store.Remember("r2", "a4", 3600, "r3", TOAuthTokenStore::TClock::now());
    EXPECT_EQ(rotations, 1);
}
