/* The same dialogue written in C with stdio: the yardstick for what one
   run of grade-average may cost.  Piped input only, so no pause; built
   with -DPAUSE (for Windows), it hands "pause" to the command interpreter
   as grade-average does. */
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    const int GRADE_COUNT = 3;
    float grade[3];

    for (int i = 0; i < GRADE_COUNT; i++) {
        printf("Enter grade %d: ", i + 1);
        fflush(stdout);
        if (scanf("%f", &grade[i]) != 1)
            grade[i] = 0.0f;
    }

    float average = 0.0f;
    for (int j = 0; j < GRADE_COUNT; j++)
        average += grade[j];
    average /= (float)GRADE_COUNT;

    char letter = average >= 90.0f   ? 'A'
                  : average >= 80.0f ? 'B'
                  : average >= 70.0f ? 'C'
                  : average >= 60.0f ? 'D'
                                     : 'F';
    printf("The average grade is: %.2f %c\n", (double)average, letter);
    fflush(stdout);
#ifdef PAUSE
    (void)system("pause");
#endif
    return 0;
}
