#ifndef HCYTFUTL_HOST_SYSTEM_H
#define HCYTFUTL_HOST_SYSTEM_H
/* System objects as a calling program makes them: one names a host system, is given a user ID and a
   password, and is signed on; then it is handed to a request (luTfApiSetReceiveSystem,
   luTfApiSetSendSystem), whose session uses it as it is and never releases it. The password is copied,
   kept only until the next sign-on, then wiped; it is never logged, shown or written anywhere. Texts
   are UTF-8. */
#include <stddef.h>
#include <stdint.h>

#include "hcytfutl/export.h"

#ifdef __cplusplus
namespace hcy {
class HostSystem;
}
/* The same object the transfer API takes. */
typedef hcy::HostSystem HcyHostSystem;
#else
typedef struct HcyHostSystem HcyHostSystem;
#endif

/* Result codes (0 is success). */
enum {
  kHcySystemBadName = 8001,       /* the system name is empty, too long or not a valid name */
  kHcySystemNotFound = 8002,      /* no such host system */
  kHcySystemUnknownUser = 8003,   /* the user is not known to the host */
  kHcySystemBadPassword = 8004,   /* the password is missing or wrong */
  kHcySystemDamaged = 8007,       /* the host system's storage cannot be read */
  kHcySystemBadUserId = 8008,     /* the user ID is empty, too long or not a valid name */
  kHcySystemBadParameter = 87     /* a null pointer where an object or a text is needed */
};

/* A system object for the host system `systemName`, not yet signed on, into *out. 0, or
   kHcySystemBadName (then *out is null). */
HCY_API uint32_t hcySystemCreate(const char* systemName, HcyHostSystem** out);
/* The user to sign on as (upper-cased); without one the object signs on as the local user. */
HCY_API uint32_t hcySystemSetUserId(HcyHostSystem* system, const char* userId);
/* The password of the next sign-on, copied; null or "" clears it. */
HCY_API uint32_t hcySystemSetPassword(HcyHostSystem* system, const char* password);
/* Signs on: 0, or a result code with the failure's message kept for hcySystemMessage. The password is
   wiped either way. */
HCY_API uint32_t hcySystemSignOn(HcyHostSystem* system);
/* 1 when the object is signed on (and its conversation not ended), else 0. */
HCY_API int hcySystemIsSignedOn(HcyHostSystem* system);
/* The user ID: after sign-on the one signed on as, before it the one set. Writes up to capacity bytes
   ended by a zero and returns the length of the whole text, so a call with capacity 0 tells the size
   to allocate. */
HCY_API size_t hcySystemUserId(HcyHostSystem* system, char* utf8, size_t capacity);
/* The message of the last failed sign-on, as "<message id>: <text>" (empty after a success), written as
   hcySystemUserId writes. */
HCY_API size_t hcySystemMessage(HcyHostSystem* system, char* utf8, size_t capacity);
/* Releases the object, after every session it was handed to has ended (luTfApiEndSession). */
HCY_API void hcySystemRelease(HcyHostSystem* system);

#endif
