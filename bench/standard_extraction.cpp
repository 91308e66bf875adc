// The dialogue as it read grades before it had its own reader: the standard
// extraction `std::cin >> grade`.  Built twice by bench/long_input.sh: as the
// program was (std::cin synchronised with C stdio) and with
// -DUNSYNCHRONISED, the stream set-up the program has now.
#include <iomanip>
#include <iostream>

int main()
{
#ifdef UNSYNCHRONISED
    std::ios::sync_with_stdio(false);
#endif
    const int GRADE_COUNT = 3;
    float grade[GRADE_COUNT];
    for (int i = 0; i < GRADE_COUNT; i++) {
        std::cout << "Enter grade " << i + 1 << ": ";
        if (!(std::cin >> grade[i]))
            grade[i] = 0.0f;
    }
    float average = 0.0f;
    for (int j = 0; j < GRADE_COUNT; j++)
        average += grade[j];
    average /= static_cast<float>(GRADE_COUNT);
    const char letter = average >= 90.0f   ? 'A'
                        : average >= 80.0f ? 'B'
                        : average >= 70.0f ? 'C'
                        : average >= 60.0f ? 'D'
                                           : 'F';
    std::cout << "The average grade is: " << std::fixed << std::setprecision(2) << average << ' '
              << letter << '\n';
    std::cout.flush();
    return 0;
}
