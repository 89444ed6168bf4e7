/*
 * Holds the shared geometry, with sizes zero and scales neutral until set.
 */
#include "support/imagegeometry.h"

int gImageW = 0;
int gImageH = 0;
int gShowW = 0;
int gShowH = 0;
float gShowAW = 1.0f;
float gShowAH = 1.0f;
