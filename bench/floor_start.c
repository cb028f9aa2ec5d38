// SPDX-License-Identifier: Apache-2.0
/* The floor under every invocation: a process that only starts and exits. */
int main(void) { return 0; }
