// The process's memory of sign-ins: the newest refresh token after rotations, and the access
// token used only while it stays valid beyond the margin.

#include "mailing/oauth/OAuthTokenStore.h"

#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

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
