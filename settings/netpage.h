#pragma once
// The connection test of the network page, apart from the screen: the gateway from the route
// table, a ping of it, a ping of the internet probe address, and the network client's state. The
// commands go through the command runner; the development build records them (nothing leaves the
// machine) and tests answer them with scripted replies.
#include <QByteArray>
#include <QString>

namespace netpage {

// A ping's output shows an answer: a line with "time=" whose number (the text after it less its
// last three characters, the unit " ms") is not 0.
bool PingAnswered(const QByteArray& output);

// The public address the internet test pings: the setting net/internetProbeAddress of the
// station's settings file. Empty (the default): no internet ping, the test reads "Internet NG".
QString InternetProbeAddress();

// Runs the test and returns its text: "LAN OK|NG,Internet OK|NG,Server OK|NG", or the gateway
// error text when the route table names no gateway (then nothing is pinged).
QString ConnectionTest(bool clientAlive);

}  // namespace netpage
