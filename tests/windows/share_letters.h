// The share-mode letters that hold_file and share_probe take: any of r, w, d
// (FILE_SHARE_READ, _WRITE, _DELETE), or - for none.
#ifndef VELKORN_TESTS_WINDOWS_SHARE_LETTERS_H_
#define VELKORN_TESTS_WINDOWS_SHARE_LETTERS_H_

#include <windows.h>

#include <cstring>

inline bool ParseShareLetters(const char* text, DWORD* share) {
  *share = 0;
  if (std::strcmp(text, "-") == 0) {
    return true;
  }
  if (*text == '\0') {
    return false;
  }
  for (; *text != '\0'; ++text) {
    switch (*text) {
    case 'r':
      *share |= FILE_SHARE_READ;
      break;
    case 'w':
      *share |= FILE_SHARE_WRITE;
      break;
    case 'd':
      *share |= FILE_SHARE_DELETE;
      break;
    default:
      return false;
    }
  }
  return true;
}

#endif  // VELKORN_TESTS_WINDOWS_SHARE_LETTERS_H_
