// The two delivery routes of the main window: each reads the Settings tab at every call.
#include "app/u_main.h"

#include "mailing/MapiDelivery.h"
#include "mailing/SmtpDelivery.h"
#include "platform/ui/CvUserInterface.h"

#include <QCheckBox>
#include <QLineEdit>

bool Tf_main::SendViaSmtp(const TMailJob& AMail, const QStringList& ABody)
{
    TSmtpSettings Settings;
    Settings.Host = Edit4->text();
    Settings.Port = Edit5->text();
    Settings.Username = Edit6->text();
    Settings.Password = Edit7->text();
    Settings.ExplicitTLS = CheckBox1->isChecked();
    return DeliverViaSmtp(Settings, AMail, ABody);
}

bool Tf_main::SendViaMapi(WId AHandle, const TMailJob& AMail, const QStringList& ABody)
{
    const TCvWindowsDisabled Disabled(FUI);
    return DeliverViaMapi(FMapi, ULONG_PTR(AHandle), AMail, ABody);
}
