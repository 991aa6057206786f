// The Quendra client.
#include "app/main/ClientStart.h"

int main(int argc, char** argv)
{
    return RunClient(argc, argv);
}
