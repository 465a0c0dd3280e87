/*
 * Finds the converter between header text and charset bytes by asking the registered coders,
 * newest first, whether they accept a charset name. The shared list is filled on first use, and a
 * later entry takes precedence over an earlier one for a name both accept. Entries are plain
 * pointers that the list never deletes, so a coder must outlive its registration.
 */
#include "coders/CvHeaderCoder.h"

#include "coders/CvHeaderCoder2022JP.h"
#include "coders/CvHeaderCoderCodePage.h"
#include "coders/CvHeaderCoderPlain.h"
#include "coders/CvHeaderCoderUTF.h"

#include <algorithm>

QString TCvHeaderCoder::Decode(const QString&, const QByteArray&) const
{
    return {};
}

QByteArray TCvHeaderCoder::Encode(const QString&, const QString&) const
{
    return {};
}

bool TCvHeaderCoder::CanHandle(const QString&) const
{
    return false;
}

TCvHeaderCoderClass TCvHeaderCoderList::ByCharSet(const QString& ACharSet) const
{
    // With the order set up in HeaderCoderList, the code page coder is asked first and the plain
    // one last.
    const auto it = std::find_if(FCoders.rbegin(), FCoders.rend(),
                                 [&](TCvHeaderCoderClass c) { return c->CanHandle(ACharSet); });
    return it == FCoders.rend() ? nullptr : *it;
}

void TCvHeaderCoderList::AddHeaderCoder(TCvHeaderCoderClass ACoder)
{
    if (ACoder != nullptr && std::find(FCoders.begin(), FCoders.end(), ACoder) == FCoders.end())
        FCoders.push_back(ACoder);
}

void TCvHeaderCoderList::RemoveHeaderCoder(TCvHeaderCoderClass ACoder)
{
    FCoders.erase(std::remove(FCoders.begin(), FCoders.end(), ACoder), FCoders.end());
}

TCvHeaderCoderList& HeaderCoderList()
{
    static TCvHeaderCoderList list = [] {
        TCvHeaderCoderList result;
        result.AddHeaderCoder(&TCvHeaderCoderPlain::Instance());
        result.AddHeaderCoder(&TCvHeaderCoder2022JP::Instance());
        result.AddHeaderCoder(&TCvHeaderCoderUTF::Instance());
        result.AddHeaderCoder(&TCvHeaderCoderCodePage::Instance());
        return result;
    }();
    return list;
}
