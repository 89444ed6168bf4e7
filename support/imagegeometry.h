#pragma once
// Image and screen geometry shared by the support library and the station; set at start-up and
// constant afterwards.
extern int gImageW;    // image width used for all cameras
extern int gImageH;    // image height
extern int gShowW;     // screen width in pixels
extern int gShowH;     // screen height
extern float gShowAW;  // screen width over image width
extern float gShowAH;  // screen height over image height
