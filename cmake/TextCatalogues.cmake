# The program's texts in every language: res/texts.txt is the English source (number, tab, text
# with C-style escapes) and res/po/<language>.po holds one translation each, as gettext
# catalogues that translators' tools read. Each entry's msgctxt is the text's resource number.
#
# The catalogues become, at configure time (CMake runs again when a file changes):
# - kestrix_write_text_tables(): a C++ source with one table per language in the format of
#   res/texts.txt, which every front end reads through LoadText;
# - kestrix_write_string_tables(): a resource script with one STRINGTABLE per language, each
#   under its LANGUAGE statement, for the Windows programs.
# A translation is taken only when its msgid is the English text of its number as it is now and
# it is not marked fuzzy; anything else shows in English (the catalogue test names it).

set(KESTRIX_TEXT_SOURCE ${PROJECT_SOURCE_DIR}/res/texts.txt)
set(KESTRIX_PO_DIR ${PROJECT_SOURCE_DIR}/res/po)
# Language, Windows primary language, sublanguage: the languages shipped.
set(KESTRIX_LANGUAGES
    "zh_CN 0x04 0x02" "zh_TW 0x04 0x01" "ja 0x11 0x01" "ko 0x12 0x01" "de 0x07 0x01"
    "fr 0x0C 0x01" "es 0x0A 0x03" "pt_BR 0x16 0x01" "ru 0x19 0x01")

# Lines of a file as a list: characters that CMake lists treat specially are stood in for.
function(_kestrix_file_lines path out_var)
    file(READ "${path}" _text)
    string(REPLACE ";" "@KX_SEMICOLON@" _text "${_text}")
    string(REPLACE "[" "@KX_OPEN@" _text "${_text}")
    string(REPLACE "]" "@KX_CLOSE@" _text "${_text}")
    string(REPLACE "\r" "" _text "${_text}")
    string(REPLACE "\n" ";" _lines "${_text}")
    set(${out_var} "${_lines}" PARENT_SCOPE)
endfunction()

function(_kestrix_restore text out_var)
    string(REPLACE "@KX_SEMICOLON@" ";" text "${text}")
    string(REPLACE "@KX_OPEN@" "[" text "${text}")
    string(REPLACE "@KX_CLOSE@" "]" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Sets <prefix>_numbers and <prefix>_text_<number> from res/texts.txt.
function(_kestrix_read_source prefix)
    _kestrix_file_lines("${KESTRIX_TEXT_SOURCE}" _lines)
    set(_numbers "")
    foreach(_line IN LISTS _lines)
        if(_line MATCHES "^([0-9]+)\t(.*)$")
            list(APPEND _numbers ${CMAKE_MATCH_1})
            set(${prefix}_text_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
        elseif(NOT _line MATCHES "^#" AND NOT _line STREQUAL "")
            message(FATAL_ERROR "${KESTRIX_TEXT_SOURCE}: neither a comment nor NUMBER<tab>TEXT: ${_line}")
        endif()
    endforeach()
    set(${prefix}_numbers "${_numbers}" PARENT_SCOPE)
endfunction()

# The table (texts.txt format) of the translations in `po` that match the English source.
function(_kestrix_po_table po prefix out_var)
    set(${out_var} "" PARENT_SCOPE)
    if(NOT EXISTS "${po}")
        return()
    endif()
    _kestrix_file_lines("${po}" _lines)
    list(APPEND _lines "")  # the last entry ends like every other
    set(_table "")
    set(_field "")
    set(_fuzzy OFF)
    foreach(_line IN LISTS _lines)
        if(_line MATCHES "^(msgctxt|msgid|msgstr) \"(.*)\"$")
            set(_field ${CMAKE_MATCH_1})
            set(_${_field} "${CMAKE_MATCH_2}")
        elseif(_line MATCHES "^\"(.*)\"$" AND NOT _field STREQUAL "")
            string(APPEND _${_field} "${CMAKE_MATCH_1}")  # a string continued on the next line
        elseif(_line MATCHES "^#,.*fuzzy")
            set(_fuzzy ON)
        elseif(_line STREQUAL "")
            if(_msgctxt MATCHES "^[0-9]+$" AND NOT _fuzzy AND NOT _msgstr STREQUAL ""
               AND DEFINED ${prefix}_text_${_msgctxt}
               AND "${${prefix}_text_${_msgctxt}}" STREQUAL "${_msgid}")
                string(APPEND _table "${_msgctxt}\t${_msgstr}\n")
            endif()
            foreach(_name field msgctxt msgid msgstr)
                set(_${_name} "")
            endforeach()
            set(_fuzzy OFF)
        endif()
    endforeach()
    _kestrix_restore("${_table}" _table)
    set(${out_var} "${_table}" PARENT_SCOPE)
endfunction()

function(_kestrix_write_if_changed path content)
    file(WRITE "${path}.tmp" "${content}")
    file(COPY_FILE "${path}.tmp" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.tmp")
endfunction()

function(_kestrix_watch_catalogues)
    set(_files ${KESTRIX_TEXT_SOURCE})
    foreach(_entry IN LISTS KESTRIX_LANGUAGES)
        string(REPLACE " " ";" _fields "${_entry}")
        list(GET _fields 0 _language)
        list(APPEND _files ${KESTRIX_PO_DIR}/${_language}.po)
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_files})
endfunction()

# A C++ source that defines the tables of texts.txt and of every catalogue (TextCatalogue.h).
function(kestrix_write_text_tables output)
    _kestrix_watch_catalogues()
    _kestrix_read_source(_src)
    file(READ "${KESTRIX_TEXT_SOURCE}" _english)
    set(_out "// Made from res/texts.txt and res/po/*.po at configure time; edit those instead.\n")
    string(APPEND _out "#include \"update/TextCatalogue.h\"\n\nnamespace {\n")
    string(APPEND _out "constexpr char kEnglish[] = R\"KXTEXTS(${_english})KXTEXTS\";\n")
    set(_rows "")
    set(_index 0)
    foreach(_entry IN LISTS KESTRIX_LANGUAGES)
        string(REPLACE " " ";" _fields "${_entry}")
        list(GET _fields 0 _language)
        _kestrix_po_table("${KESTRIX_PO_DIR}/${_language}.po" _src _table)
        string(APPEND _out "constexpr char kTable${_index}[] = R\"KXTEXTS(${_table})KXTEXTS\";\n")
        string(APPEND _rows "    {\"${_language}\", {kTable${_index}, sizeof kTable${_index} - 1}},\n")
        math(EXPR _index "${_index} + 1")
    endforeach()
    string(APPEND _out "const CTextCatalogue kCatalogues[] = {\n${_rows}};\n}  // namespace\n\n")
    string(APPEND _out "std::string_view EnglishTextTable() {\n")
    string(APPEND _out "    return {kEnglish, sizeof kEnglish - 1};\n}\n\n")
    string(APPEND _out "std::span<const CTextCatalogue> TextCatalogues() {\n")
    string(APPEND _out "    return kCatalogues;\n}\n")
    _kestrix_write_if_changed("${output}" "${_out}")
endfunction()

function(_kestrix_string_table table language sublanguage out_var)
    _kestrix_file_lines("${table}" _lines)
    set(_out "LANGUAGE ${language}, ${sublanguage}\nSTRINGTABLE\nBEGIN\n")
    foreach(_line IN LISTS _lines)
        if(_line MATCHES "^([0-9]+)\t(.*)$")
            # The resource compiler writes a quote as two quotes; \n, \r, \t and \\ mean the same.
            string(REPLACE "\\\"" "\"\"" _text "${CMAKE_MATCH_2}")
            string(APPEND _out "    ${CMAKE_MATCH_1}, \"${_text}\"\n")
        endif()
    endforeach()
    string(APPEND _out "END\n\n")
    _kestrix_restore("${_out}" _out)
    set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

# A resource script with the English string table (LANG_ENGLISH, SUBLANG_ENGLISH_US) and one
# per catalogue, so that Windows finds each text in the user's language.
function(kestrix_write_string_tables output)
    _kestrix_watch_catalogues()
    _kestrix_read_source(_src)
    get_filename_component(_dir "${output}" DIRECTORY)
    set(_out "// Made from res/texts.txt and res/po/*.po at configure time; edit those instead.\n")
    string(APPEND _out "#pragma code_page(65001)\n\n")
    _kestrix_string_table("${KESTRIX_TEXT_SOURCE}" 0x09 0x01 _english)
    string(APPEND _out "${_english}")
    foreach(_entry IN LISTS KESTRIX_LANGUAGES)
        string(REPLACE " " ";" _fields "${_entry}")
        list(GET _fields 0 _language)
        list(GET _fields 1 _primary)
        list(GET _fields 2 _sub)
        _kestrix_po_table("${KESTRIX_PO_DIR}/${_language}.po" _src _table)
        file(WRITE "${_dir}/texts-${_language}.txt" "${_table}")
        _kestrix_string_table("${_dir}/texts-${_language}.txt" ${_primary} ${_sub} _block)
        string(APPEND _out "${_block}")
    endforeach()
    _kestrix_write_if_changed("${output}" "${_out}")
endfunction()
