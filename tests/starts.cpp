// A program that starts and ends, and does nothing else: whether it starts shows what the system
// lets a program of grade-report's linking do before main.
int main()
{
    return 0;
}
