/*
 * Builds the XOAUTH2 response from the base class's user and token.
 */
#include "smtp/CvSASLXOAuth2.h"

QByteArray TCvSASLXOAuth2::InitialResponse() const
{
    // The literal is split after "\x01" because the "a" of "auth" would otherwise be read as
    // another hex digit.
    return "user=" + User().toUtf8() +
           "\x01"
           "auth=Bearer " +
           AccessToken().toUtf8() + "\x01\x01";
}
