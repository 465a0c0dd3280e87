#pragma once
// The access token a delivery logs in with: the one the process holds for the sign-in
// (TOAuthTokenStore) while it stays valid for another minute, else a new one from the token
// endpoint with the sign-in's newest refresh token. The refresh blocks the calling thread (a
// delivery's worker, the settings check, the command line tool) in a local event loop: at most
// ATimeoutMs, and the thread's cancellation (CvCancellation.h) ends it at once with ECvCancelled.
// Refreshes are one at a time in the process, so that a rotated refresh token is never sent
// twice.
//
// Throws ECvOAuthTokenError, a failure every later delivery would meet as well: "Sign in again:
// <the provider's error>" when the provider refuses the refresh token (revoked, expired: HTTP
// 400 or 401), else why no token came (the endpoint unreachable, not allowed, a broken answer).
// Secrets: the refresh token, client secret and access token appear in no error text.

#include "mailing/oauth/OAuthSettings.h"
#include "platform/CvException.h"

CV_DECLARE_EXCEPTION(ECvOAuthTokenError, ECvException)

// Tokens within this many seconds of their expiry are not used.
constexpr int CvOAuthExpiryMarginSec = 60;
constexpr int CvOAuthRefreshTimeoutMs = 60 * 1000;

QString CvOAuthAccessToken(const TOAuthSettings& ASettings,
                           int ATimeoutMs = CvOAuthRefreshTimeoutMs);
