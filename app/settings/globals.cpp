/*
 * Hands out the one program-wide settings record, created on first use.
 */
#include "globals.h"

TGlobalVars& GlobalVars()
{
    static TGlobalVars vars;
    return vars;
}
