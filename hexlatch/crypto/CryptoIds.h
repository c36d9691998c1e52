// Numeric vocabulary of the cryptographic library: algorithm ids, cipher modes and padding
// rules, RSA schemes, encoding directions and the status codes every operation returns.
// The numbers are part of the library's interface: callers and stored data use them as they
// stand.
#pragma once

#include <cstdint>

// Algorithm ids accepted by create_CryptoCoreContainer.
inline constexpr int32_t ID_RNG = 1011;
inline constexpr int32_t ID_MD5 = 1021;
inline constexpr int32_t ID_SHA1 = 1022;
inline constexpr int32_t ID_SHA256 = 1023;
inline constexpr int32_t ID_SHA384 = 1024;
inline constexpr int32_t ID_SHA512 = 1025;
inline constexpr int32_t ID_SHA224 = 1026;
inline constexpr int32_t ID_CMAC = 1031;
inline constexpr int32_t ID_HMD5 = 1032;
inline constexpr int32_t ID_HSHA1 = 1033;
inline constexpr int32_t ID_HSHA256 = 1034;
inline constexpr int32_t ID_HSHA384 = 1035;
inline constexpr int32_t ID_HSHA512 = 1036;
inline constexpr int32_t ID_HSHA224 = 1037;
inline constexpr int32_t ID_AES128 = 1041;
inline constexpr int32_t ID_DES = 1042;
inline constexpr int32_t ID_TDES = 1043;
inline constexpr int32_t ID_RC4 = 1045;
inline constexpr int32_t ID_SNOW2 = 1046;
inline constexpr int32_t ID_AES192 = 1047;
inline constexpr int32_t ID_AES256 = 1048;
inline constexpr int32_t ID_RSA = 1051;
inline constexpr int32_t ID_RSA1024 = 1054;
inline constexpr int32_t ID_RSA2048 = 1055;
inline constexpr int32_t ID_RSA3072 = 1056;
inline constexpr int32_t ID_RSA512 = 1057;
inline constexpr int32_t ID_DSA = 1061;
inline constexpr int32_t ID_ECDSA = 1062;
inline constexpr int32_t ID_DH = 1071;
inline constexpr int32_t ID_ECDH = 1072;

// Key set-up only: triple DES with three independent keys (24 bytes). No container has it;
// the triple-DES cipher slots pass it for a 24-byte key.
inline constexpr int32_t ID_TDES3 = 1044;

// Cipher modes of cipherSetup: 111x encrypt, 112x decrypt.
inline constexpr int32_t MODE_ECB_ENC = 1111;
inline constexpr int32_t MODE_CBC_ENC = 1112;
inline constexpr int32_t MODE_CFB_ENC = 1113;
inline constexpr int32_t MODE_OFB_ENC = 1114;
inline constexpr int32_t MODE_CTR_ENC = 1115;
inline constexpr int32_t MODE_ECB_DEC = 1121;
inline constexpr int32_t MODE_CBC_DEC = 1122;
inline constexpr int32_t MODE_CFB_DEC = 1123;
inline constexpr int32_t MODE_OFB_DEC = 1124;
inline constexpr int32_t MODE_CTR_DEC = 1125;

// Padding rules of cipherSetup; 0 is taken as PAD_PKCS7. PAD_NONE doubles as the RSA scheme
// that uses a value unchanged.
inline constexpr int32_t PAD_PKCS7 = 1201;
inline constexpr int32_t PAD_COUNT_LESS_ONE = 1202;
inline constexpr int32_t PAD_ZERO = 1203;
inline constexpr int32_t PAD_NONE = 1204;

// RSA schemes of the RSA key slots (the hash id travels in the high 16 bits).
inline constexpr int32_t ID_RSAES_PKCS15 = 1131;
inline constexpr int32_t ID_RSAES_OAEP = 1132;
inline constexpr int32_t ID_RSASSA_PKCS15 = 1133;
inline constexpr int32_t ID_RSASSA_PSS = 1134;

// Directions of the message encodings: signing or encrypting side, verifying or decrypting side.
inline constexpr int32_t ID_ENCODE = 11111;
inline constexpr int32_t ID_DECODE = 11112;

// Status codes. Every operation returns 0 or one of these.
inline constexpr int32_t QVNT_OK = 0;
// An inner arithmetic step failed, a number lies outside its range, or a coprimality test failed.
inline constexpr int32_t QVNT_ERR_GENERAL = -3000;
inline constexpr int32_t QVNT_ERR_NO_MEMORY = -3001;
// Null container, empty state record or missing required argument.
inline constexpr int32_t QVNT_ERR_NULL = -3002;
// Invalid argument or input (also: an operation this build does not offer for the id).
inline constexpr int32_t QVNT_ERR_INVALID = -3003;
inline constexpr int32_t QVNT_ERR_TOO_LONG = -3004;
inline constexpr int32_t QVNT_ERR_VERIFY = -3011;
inline constexpr int32_t QVNT_ERR_NO_INVERSE = -3012;
inline constexpr int32_t QVNT_ERR_NEGATIVE = -3013;
inline constexpr int32_t QVNT_ERR_INFINITY = -3014;
inline constexpr int32_t QVNT_ERR_BUFFER_SMALL = -3015;
// Table-driven block cipher: null argument, and a table set of an unaccepted size.
inline constexpr int32_t QVNT_ERR_TABLE_NULL = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t QVNT_ERR_TABLE_SIZE = static_cast<int32_t>(0x80000002u);
