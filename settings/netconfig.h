#pragma once
// The network configuration files of the network page: ./cnt_net/netplan_prejson.txt (the cards'
// addresses as JSON), ./cnt_net/ls_hostname and ./cnt_net/ls_hosts (the new host name and the
// hosts file made from it), and, once a commit has taken the edits over, ./cnt_net/registermac.txt
// and the copies of the two host files into the system's folder (the panel's /etc, the development
// build's simulated one).
//
// The texts are made by plain functions, so tests compare them byte for byte; the writers go
// through the confined file operations and replace each file whole.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

struct NetCard;
class WizardPara;

namespace netconfig {

// Result bits of SaveNetParam (0: nothing changed).
enum {
    NET_CARDS_CHANGED = 1,          // the card maps differ; netplan_prejson.txt was written
    NET_LINK_TOGGLED = 2,           // the link switch differs
    NET_HOST_CHANGED = 4,           // the host names differ; ls_hostname and ls_hosts were written
    NET_LINK_SETTINGS_CHANGED = 8,  // link on: link card, video type, frame rate or NG video differ
};

// {"netcard_info": [...]} in cJSON's formatted print, Latin-1, no trailing line break: the cards of
// `edit` with exactly three entries in name order, each with its MAC from `inForce` ("" without).
QByteArray NetplanJson(const NetCard& edit, const NetCard& inForce);

// ls_hosts for `host` from the system hosts file `systemHosts`: the 127.0.1.1 and 127.0.0.1 lines,
// two empty lines, then the system file from its first comment line on. When the lines dropped
// before that comment gave 127.0.0.1 the name "localhost", the new 127.0.0.1 line keeps it, so
// "localhost" does not lose its address.
QByteArray HostsText(const QString& host, const QByteArray& systemHosts);

// A host name as the system takes it: labels of 1 to 63 letters, digits and '-', no '-' at either
// end of a label, joined by '.', 64 bytes at most.
bool ValidHostName(const QString& name);

// What the commit must refuse before it asks anything: an empty text when the network edits are
// sound, else the message for the operator (a card's address, netmask or gateway that is not a
// dotted IPv4 address, an invalid host name). Only cards and names that were edited are checked:
// the system's own values pass as they are.
QString CheckNetworkEdits(const NetCard& edit, const NetCard& inForce);

// The network page's files for a commit (SaveNetParam): compares the working copy `edit` with the
// values in force, writes the files below `cntNetDir`, returns the result bits. With the link off in
// `editCopy`, the working copy's host name goes back to the one in force. `systemHosts` is the
// system's hosts file (nullopt: it could not be read; the old ls_hosts is then used).
int SaveNetFiles(NetCard& edit, const NetCard& inForce, const WizardPara& editCopy, const WizardPara& live,
                 const QString& cntNetDir, const std::optional<QByteArray>& systemHosts);

// registermac.txt anew from its old text: its "key=value" lines (other lines dropped), each card
// of `inForce` with three entries replacing the line of its MAC (`macOf` reads it; nullopt leaves
// the card out), lines in key order, each ended by "\n". nullopt when no entry results.
std::optional<QByteArray> RegisterMacText(const QByteArray& old, const NetCard& inForce,
                                          const std::function<std::optional<QString>(const QString&)>& macOf);

// After a commit whose SaveNetParam result was not 0: rewrites ./cnt_net/registermac.txt from the
// values now in force and copies ./cnt_net/ls_hostname and ./cnt_net/ls_hosts into the system's
// folder as hostname and hosts. Failures are logged, nothing is shown.
void ApplyCommittedNetwork(const NetCard& inForce);

}  // namespace netconfig
