/* The peer-to-peer SDK: nodes on one network find each other, join channels and exchange
 * data and files. Plain C functions with the C calling convention; texts are zero-terminated
 * UTF-8, results are integers or pointers, and no function throws. */
#ifndef PEERWEAVE_H
#define PEERWEAVE_H

#if defined(__GNUC__)
#define LATTIX_API __attribute__((visibility("default")))
#else
#define LATTIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- Security ------------------------------------------------------------------------------ */

/* The group secret that every node of a group shares: 16 bytes or more. Secure mode cannot
 * be switched on without it; nodes with another secret neither exchange keys with this one
 * nor read its protected messages. The library keeps a copy (wiped when replaced) and never
 * logs it. 1 when taken, 0 for NULL or fewer than 16 bytes (the previous secret stays). */
LATTIX_API int LattixSetSecureSecret(const unsigned char* secret, int length);

/* Legacy RSA helpers, kept for callers that size their buffers for them. WEAK: they make
 * 512-bit keys and use PKCS#1 v1.5 encryption padding, neither of which protects anything
 * today; the SDK's own key exchange never uses them.
 *
 * RSAOnly_generate_key writes a 512-bit key (exponent 65537) as DER PKCS#1: the public key
 * (RSAPublicKey, 74 bytes; room for 128) and the private key (RSAPrivateKey, about 320 bytes;
 * room for 1024), with their lengths. 0, or -1 when generation failed.
 * RSAOnly_public_encrypt encrypts with a DER PKCS#1 public key (output: the modulus size, 64
 * bytes for a 512-bit key) and RSAOnly_private_decrypt decrypts with a DER PKCS#1 private key
 * (output: at most the modulus size); both answer the length written, or -1 when the key
 * cannot be read or the operation fails. */
LATTIX_API int RSAOnly_generate_key(unsigned char* publicKey, int* publicLength, unsigned char* privateKey,
                                    int* privateLength);
LATTIX_API int RSAOnly_public_encrypt(const unsigned char* publicKey, int publicLength,
                                      const unsigned char* input, int inputLength, unsigned char* output);
LATTIX_API int RSAOnly_private_decrypt(const unsigned char* privateKey, int privateLength,
                                       const unsigned char* input, int inputLength, unsigned char* output);

#ifdef __cplusplus
}
#endif

#endif
