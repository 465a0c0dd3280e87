#pragma once
// An SMTP client talking to a scripted peer in memory: the peer's replies are given up front,
// and what the client wrote is checked afterwards. TCvFakeTLSHandler stands in for the TLS
// handler where only the client's decisions are under test (real TLS runs in the integration
// tests): its "handshake" marks the transcript and either succeeds or fails as told.

#include "platform/CvIOHandlerMemory.h"
#include "platform/CvSSLIOHandlerSocketBase.h"
#include "platform/CvSocketError.h"
#include "smtp/CvSMTP.h"

#include "tests/support/CvErrorCapture.h"

#include <utility>
#include <vector>

class TCvFakeTLSHandler : public TCvSSLIOHandlerSocketBase {
public:
    QByteArray Output;
    bool HandshakeFails = false;

    void SetInput(const QByteArray& AInput) { FInput = AInput; }

protected:
    void DoOpen() override {}
    void DoClose() noexcept override {}
    void WriteDirect(const char* AData, qsizetype ALength) override
    {
        Output.append(AData, ALength);
    }
    qsizetype ReadFromSource(char* AData, qsizetype AMax, const TCvDeadline&) override
    {
        // A line at a time, as TCvIOHandlerMemory does.
        const qsizetype lf = FInput.indexOf('\n');
        const qsizetype n = qMin(AMax, lf >= 0 ? lf + 1 : FInput.size());
        memcpy(AData, FInput.constData(), size_t(n));
        FInput.remove(0, n);
        return n;
    }
    bool PeerClosed() override { return FInput.isEmpty(); }
    void StartTLS() override
    {
        if (HandshakeFails) {
            Close();
            throw ECvOSSLConnectError(QStringLiteral("certificate verify failed"));
        }
        Output += "<TLS>";
    }
    void EndTLS() noexcept override {}

private:
    QByteArray FInput;
};

// A memory peer that also keeps what the client wrote between two of its reads: one turn each.
// A client that waits for every reply writes one command per turn.
class TCvTurnRecordingPeer : public TCvIOHandlerMemory {
public:
    std::vector<QByteArray> Turns;

protected:
    void WriteDirect(const char* AData, qsizetype ALength) override
    {
        FTurn.append(AData, ALength);
        TCvIOHandlerMemory::WriteDirect(AData, ALength);
    }
    qsizetype ReadFromSource(char* AData, qsizetype AMax, const TCvDeadline& ADeadline) override
    {
        if (!FTurn.isEmpty())
            Turns.push_back(std::exchange(FTurn, QByteArray()));
        return TCvIOHandlerMemory::ReadFromSource(AData, AMax, ADeadline);
    }

private:
    QByteArray FTurn;
};

// A client whose host name lookup and local address can be scripted, and which notes how long
// it would wait for each reply.
class TCvTestSMTP : public TCvSMTP {
public:
    QString SocketName = QStringLiteral("client.example");
    QString AddressLiteral;
    std::vector<int> ReplyBounds;

    void GetInternalResponse(const TCvByteEncoding* AEncoding = nullptr) override
    {
        ReplyBounds.push_back(ReplyTimeoutBound());
        TCvSMTP::GetInternalResponse(AEncoding);
    }

protected:
    QString SocketLocalHostName() const override { return SocketName; }
    QString LocalAddressLiteral() const override { return AddressLiteral; }
};

class CvScriptedSMTPTest : public ::testing::Test {
protected:
    CvScriptedSMTPTest()
    {
        FClient.SetHost(QStringLiteral("mail.example.org"));
        FClient.SetIOHandler(&FPeer);
    }

    // Connects with APeerScript as everything the server will say.
    void Connect(const QByteArray& APeerScript)
    {
        FPeer.Close();
        FPeer.SetInput(APeerScript);
        FClient.Connect();
    }
    QByteArray Transcript() { return FPeer.TakeOutput(); }

    TCvTurnRecordingPeer FPeer;
    TCvTestSMTP FClient;
};
