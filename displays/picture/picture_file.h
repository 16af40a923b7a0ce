// SPDX-License-Identifier: MIT
// The system's part of saving a picture (picture.h): a file of a
// temporary name, made to last and then given its name without replacing
// anything, and the local time its name and text tell. Paths are UTF-8
// (Windows' file functions are given them as UTF-16). One file per
// platform: picture_file_posix.cpp, picture_file_windows.cpp.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace displays::picture {

// Creates a file of a temporary name in `folder` for the picture `name`
// (hidden, and never one that is there already), open for writing; its
// path in `path`. nullptr with errno set when it cannot.
std::FILE* createTemporary(const std::string& folder, const std::string& name, std::string& path);

// Gives the file at `from` the name `to`, only if nothing has that name.
// 0, or the errno (EEXIST: the name is taken).
int nameWithoutReplacing(const std::string& from, const std::string& to);

// Removes the file at `path`, if there is one.
void removeFile(const std::string& path);

// Makes the file's data last (written through to the disk): 0, or the
// errno.
int syncFile(std::FILE* file);

// Makes the folder's new entry last as the picture's data does.
void syncFolder(const std::string& folder);

// The local time of `when`.
std::tm localTimeOf(std::time_t when);

// How far `local` (a local time of localTimeOf) is east of UTC, in
// seconds.
long utcOffsetSeconds(const std::tm& local);

}  // namespace displays::picture
