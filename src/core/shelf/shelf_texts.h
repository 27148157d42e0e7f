// What the bookshelf says of a book, all GBK: in Chinese for the window and in English for the
// command line, so that both give the same reasons.
#pragma once

#include <string>

#include "core/shelf/shelf_books.h"
#include "core/shelf/shelf_run.h"

namespace lorvane {

// The book's title, or its folder's name when the index gives none.
std::string ShelfBookName(const ShelfBook& book);
// "书名 by 作者" (or the folder's name in quotes, as ShelfBookName), for the command line.
std::string ShelfBookNameEnglish(const ShelfBook& book);

// Why a book is left alone; empty for ShelfProblem::kNone.
std::string ShelfProblemText(const ShelfBook& book);
std::string ShelfProblemTextEnglish(const ShelfBook& book);

// Where a book stands in a run, for the window's 状态 column: "检查中", "有3章新章节", "已是最新",
// "等待更新", "正在更新", "已更新3章", "已停止", or the reason it failed.
std::string ShelfStateText(const ShelfBook& book, const ShelfBookReport& report);
// The same as a line's end for the command line: "3 new chapters", "up to date", "3 new chapters
// to download", "3 new chapters saved", or why it failed.
std::string ShelfStateTextEnglish(const ShelfBook& book, const ShelfBookReport& report);

}  // namespace lorvane
