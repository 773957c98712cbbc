#include "app/StartRequest.h"

#include "app/CommandLine.h"
#include "handoff/HandoffFile.h"
#include "handoff/HandoffPacket.h"

#include <QFileInfo>
#include <QUrl>

namespace {

QString AbsoluteIfLocalPath(const QString &address)
{
    if (address.isEmpty() || !QFileInfo::exists(address))
        return address;
    return QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath()).toString();
}

} // namespace

CWindowRequest StartRequestFromCommandLine(const QString &argumentText)
{
    const CommandLineOptions options = ParseCommandLine(argumentText);
    const std::optional<CHandoffPacket> packet = TakeHandoffPacket();

    CWindowRequest request;
    if (options.newWindowFromTempCount > 0) {
        // The address handed to this process privately is the one it was
        // started for; the shared file may already hold a later request's.
        const QString handoffAddress = packet ? packet->url : ReadHandoffUrl();
        if (!handoffAddress.isEmpty() && IsAddressForNewWindow(QUrl(handoffAddress, QUrl::StrictMode))) {
            request.kind = CWindowRequest::Kind::NewWindow;
            request.address = handoffAddress;
            if (packet) {
                request.openerGeometry = packet->openerGeometry;
                request.openerMaximized = packet->openerMaximized;
            }
            return request;
        }
    }
    if (!options.addressOption.isEmpty()) {
        request.kind = CWindowRequest::Kind::Address;
        request.address = AbsoluteIfLocalPath(options.addressOption);
    }
    return request;
}
