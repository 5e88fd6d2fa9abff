// Entry point of the Linux tool. The window arrives with the skinned panel.
int main() { return 0; }
