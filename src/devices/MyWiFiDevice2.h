// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One network camera. The first nineteen fields hold the text of the
// discovery reply tag of the same name, still escaped; a tag the reply
// lacked leaves its field null.

#include <QString>

class MyWiFiDevice2 {
public:
    QString str_MAC_address;
    QString str_ip_address;
    QString str_netmask;
    QString str_gateway;
    QString str_devname;
    QString str_rtsport;
    QString str_camconn;
    QString str_camvrid;
    QString str_camprid;
    QString str_clinums;
    QString str_wlanmod;
    QString str_wlanspd;
    QString str_sigstrg;
    QString str_vidresw;
    QString str_vidresh;
    QString str_vidfrrt;
    QString str_vidbtrt;
    QString str_acctnam;
    QString str_acctpwd;
    QString strDisplayLocalizedName;
};
