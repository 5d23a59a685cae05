/* The floor for start-up: a static program that only prints a line. */
#include <stdio.h>
int main(void) { puts("lingofold v.0.0.2 -- Translate using chatgpt with accessToken."); return 0; }
