#pragma once
// GigE re-addressing as the maker detection calls it. The development build never sends anything on
// the network here: both calls report that nothing was moved. The GVCP discovery and force-IP and the
// SDK re-addressing take their place behind the network gate when they are built.

// Moves GigE cameras outside the panel's subnet into it; returns the number of cameras moved.
int RepairAllCameraIP();
// Makes every listed Hikvision GigE camera reachable through its SDK; returns the number moved.
int EnsureDeviceReach();
