/*
 * Forwards the form's serial calls to one TComLink object; ConnectLink creates it, so it must run
 * before the other methods here.
 */
#include "TForm1.h"

#include "ComLink.h"
#include "Guard.h"

#include <QAction>

void TForm1::ConnectLink()
{
    // The form is the parent, so Qt deletes the link along with it.
    ComLink = new TComLink(this);
    connect(ComLink, &TComLink::transactionText, this,
            [this](const QString& text) { SetStatusPanel(1, text); });
}

void TForm1::OpenComPort()
{
    ComLink->OpenComPort();
}

void TForm1::SendCommand(const QByteArray& frame, std::uint8_t expected)
{
    ComLink->SendCommand(frame, expected);
}

std::uint32_t TForm1::RxCount() const
{
    return ComLink->RxCount();
}

QByteArray TForm1::RxReply() const
{
    return ComLink->RxReply();
}

void TForm1::Open1Click()
{
    ComLink->OpenComPort();
}

void TForm1::Close1Click()
{
    ComLink->Close1Click();
}

void TForm1::FormActivate()
{
    ComLink->FormActivate();
}

void TForm1::FormDestroy()
{
    ComLink->FormDestroy();
}
