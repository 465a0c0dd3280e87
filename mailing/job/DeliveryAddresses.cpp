#include "mailing/job/DeliveryAddresses.h"

QString InvalidSenderMessage()
{
    return QStringLiteral("The sender is not a valid e-mail address.");
}

bool ParseSender(const QString& ASender, TCvEMailAddressItem* VSender)
{
    TCvEMailAddressItem sender;
    if (!CvParseMailbox(ASender, sender))
        return false;
    if (VSender)
        VSender->Assign(sender);
    return true;
}

TDeliveryAddresses ReadDeliveryAddresses(const TMailJob& AMail)
{
    TDeliveryAddresses addresses;
    const QString sender = AMail.Value(QStringLiteral("sender"));
    if (!sender.isEmpty() && !ParseSender(sender, &addresses.Sender))
        throw ECvInvalidSender(CvInvalidAddressText(sender));
    QString invalid;
    if (!CvParseMailboxList(AMail.Value(QStringLiteral("to")), addresses.Recipients, &invalid))
        throw ECvInvalidEMailAddress(CvInvalidAddressText(invalid));
    return addresses;
}

std::optional<QStringList> CvEntryAddresses(const QString& AEntry)
{
    TCvEMailAddressList list;
    if (!CvParseMailboxList(AEntry, list))
        return std::nullopt;
    QStringList addresses;
    for (int i = 0; i < list.Count(); ++i)
        addresses << list[i].Address().toLower();
    return addresses;
}
