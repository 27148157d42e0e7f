# Sourced by the whole-run benchmarks, after local_site.sh: generated books as novel sites serve
# them, the rule that reads them, and the folders the runs download them into.
#
#   write_pieces                              once, after open_workspace
#   make_book NAME CHAPTERS PARAGRAPHS STYLE  $work/site/NAME/index.html and its chapter pages
#   write_rules FILE                          the rule file for the site on $port
#   prepare_run OUT                           a new folder OUT with $work/rules.xml, the disk synced
#   check_book OUT CHAPTERS WHO               fails, saying so, unless OUT holds the whole book
#   median                                    the median of the numbers on standard input

gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }

# write_pieces: the GBK pieces of the generated pages, one per line, for awk to read byte for
# byte, into $work/pieces.txt.
write_pieces() {
  {
    gbk "第"; echo
    gbk "章"; echo
    gbk "书名测试"; echo
    gbk "作者："; echo
    gbk "某人"; echo
    gbk "风起云涌"; echo
    gbk "首页"; echo
    gbk "上一章"; echo
    gbk "章节目录"; echo
    gbk "下一章"; echo
    gbk "天色渐渐暗了下来，山间的雾气越来越浓，他沿着石阶一步一步往上走"; echo
    gbk "心里想着师父临行前说过的话，不知不觉已到了半山腰的小亭子里"; echo
    gbk "你终于来了"; echo
    gbk "亭中那人头也不回，声音却清清楚楚地传了过来"; echo
    gbk "我等了你三天"; echo
    gbk "“"; echo
    gbk "”"; echo
    gbk "　　"; echo
  } >"$work/pieces.txt"
}

# make_book NAME CHAPTERS PARAGRAPHS STYLE: the chapter-list page index.html and the chapter
# pages, STYLE dense or plain.
make_book() {
  local folder="$work/site/$1"
  mkdir -p "$folder"
  LC_ALL=C awk -v folder="$folder" -v chapters="$2" -v paragraphs="$3" -v style="$4" \
    -v pieces="$work/pieces.txt" '
    BEGIN {
      getline di < pieces; getline zhang < pieces; getline title < pieces
      getline authorLabel < pieces; getline author < pieces; getline name < pieces
      getline home < pieces; getline prev < pieces; getline toc < pieces; getline nextLink < pieces
      getline text1 < pieces; getline text2 < pieces; getline said1 < pieces
      getline said2 < pieces; getline said3 < pieces; getline openQ < pieces
      getline closeQ < pieces; getline indent < pieces
      split("<br /><br />|<br/><br/>|<BR><BR>|<Br /><br />|<bR /><BR>", breaks, "|")
      body = ""
      for (p = 0; p < paragraphs; ++p) {
        if (style == "plain") {
          body = body "&nbsp;&nbsp;&nbsp;&nbsp;" text1 "," text2 ".<br /><br />\n"
          continue
        }
        lead = (p % 3 == 2) ? indent : "&nbsp;&nbsp;&nbsp;&nbsp;"
        if (p % 4 == 0) line = text1 "&hellip;&hellip;" text2 "&mdash;&mdash;" said2
        else if (p % 4 == 1) line = "&ldquo;" said1 "&rdquo;" said2 "&lsquo;" said3 "&rsquo;"
        else if (p % 4 == 2) line = openQ said1 closeQ text2 "&nbsp;" said3 "&hellip;"
        else line = text1 "&ldquo;" said3 "&rdquo;&mdash;" text2
        # Some sites break their source after each paragraph, others run paragraphs together.
        body = body lead line breaks[p % 5 + 1] (p % 2 ? "" : "\n")
      }
      list = folder "/index.html"
      printf "<html><head><meta charset=\"gbk\"><title>%s</title></head><body>\n", title > list
      printf "<h1>%s</h1>\n<p>%s%s</p>\n<dl>\n", title, authorLabel, author > list
      for (n = 1; n <= chapters; ++n) {
        heading = di n zhang " " name
        printf "<dd><a href=\"%d.html\">%s</a></dd>\n", n, heading > list
        page = folder "/" n ".html"
        # Every chapter has a text of its own: one text at many addresses is how sites refuse.
        text = "&nbsp;&nbsp;&nbsp;&nbsp;" heading "<br /><br />\n" body
        if (style == "plain") {
          printf "<html><head><meta charset=\"gbk\"><title>%s</title></head><body>\n", heading > page
          printf "<h1>%s</h1>\n<div id=\"content\">%s</div>\n</body></html>\n", heading, text > page
        } else {
          printf "<?xml version=\"1.0\" encoding=\"gbk\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n" > page
          printf "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n<title>%s_%s</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"/css/style.css\" /><script type=\"text/javascript\" src=\"/js/common.js\"></script></head>\n", heading, title > page
          printf "<body><div class=\"nav\"><a href=\"/\">%s</a> &gt; <a href=\"index.html\">%s</a> &gt; %s</div>\n", home, title, heading > page
          printf "<div class=\"bookname\"><h1>%s</h1><div class=\"bottem1\"><a href=\"%d.html\">%s</a> &larr; <a href=\"index.html\">%s</a> &rarr; <a href=\"%d.html\">%s</a></div></div>\n", heading, n - 1, prev, toc, n + 1, nextLink > page
          printf "<div id=\"content\">%s</div>\n", text > page
          printf "<div class=\"bottem2\"><a href=\"%d.html\">%s</a> &larr; <a href=\"index.html\">%s</a> &rarr; <a href=\"%d.html\">%s</a></div></body></html>\n", n - 1, prev, toc, n + 1, nextLink > page
        }
        close(page)
      }
      printf "</dl>\n</body></html>\n" > list
      close(list)
    }'
}

# write_rules FILE: the rule for the local site on $port, in the rule file's own layout (GBK).
write_rules() {
  {
    printf '<?xml version="1.0" encoding="gb18030"?>\r\n<小说站点>\r\n'
    printf '\t<本地测试站 网址="http://127.0.0.1:%s/"' "$port"
    printf ' 章节列表正则表达式="&lt;dd&gt;&lt;a href=&quot;(.*?)&quot;&gt;(.*?)&lt;/a&gt;&lt;/dd&gt;"'
    printf ' 小说名正则表达式="&lt;h1&gt;(.*?)&lt;/h1&gt;"'
    printf ' 作者正则表达式="&lt;p&gt;作者：(.*?)&lt;/p&gt;"'
    printf ' 章节内容左侧="&lt;div id=&quot;content&quot;&gt;" 章节内容右侧="&lt;/div&gt;" 页面抓取="假"/>'
    printf '\r\n</小说站点>'
  } | iconv -f UTF-8 -t GBK >"$1"
}


prepare_run() {
  mkdir "$1" && cp "$work/rules.xml" "$1/下载配置.xml"
  sync  # the disk catches up first: no run pays for the writing of the one before
}

# A chapter file per row (named by its number) in the book's folder, and one book beside it.
check_book() {
  local saved merged
  saved=$(find "$1" -mindepth 2 -maxdepth 2 -name '[0-9]*.txt' | wc -l)
  merged=$(find "$1" -maxdepth 1 -name '*(*).txt' | wc -l)
  if [ "$saved" -ne "$2" ] || [ "$merged" -ne 1 ]; then
    echo "$3 saved $saved of $2 chapters and $merged books" >&2
    return 1
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
