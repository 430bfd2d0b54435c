/* No class reference information exists in this program, so every line's reference file and
   digest are empty. A NULL field is written as nothing. A file that cannot be created is
   reported and nothing is written. */
#include "browser/objectexport.h"

#include <string>

#include "browser/database.h"
#include "browser/filedatabase.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "files/pathtable.h"
#include "kernel/console.h"
#include "object/objects.h"

namespace {

constexpr uint32_t textType = uint32_t('T') << 24 | uint32_t('E') << 16 | uint32_t('X') << 8 | uint32_t('T');

std::string field(const char *value) { return value ? value : ""; }

} // namespace

extern "C" void zov_exportobjects(t_object *, t_symbol *file)
{
    auto *db = reinterpret_cast<t_database *>(zovdb_getdb());
    if (!db)
        return;
    const bool toFile = file && file->s_name[0];
    t_filehandle fh = nullptr;
    if (toFile && path_createsysfile(file->s_name, path_getdefault(), textType, &fh) != 0) {
        error("exportobjects: could not create %s", file->s_name);
        return;
    }
    t_db_result *result = nullptr;
    if (db_query_direct(db, &result,
                        "SELECT _name, _package, _tags FROM _things WHERE _kind = 'object' AND _status = '' "
                        "ORDER BY _name") == 0 &&
        result) {
        while (char **record = db_result_nextrecord(result)) {
            const std::string line =
                field(record[0]) + ",,," + field(record[1]) + "," + field(record[2]) + "\n";
            if (toFile) {
                t_ptr_uint count = line.size();
                sysfile_write(fh, &count, line.data());
            } else {
                post("%s", line.c_str());
            }
        }
    }
    if (result)
        object_free(result);
    if (fh)
        sysfile_close(fh);
}
