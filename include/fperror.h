/*
 * Kit-wide result codes, shared by libfpalgo, libfplive and libfpdriver.
 *
 * 0 is success; every failure is negative.  libfpdriver's pvGetErrorMsg()
 * turns any of these codes into its text.  The driver's TransportCode values
 * are positive and have no text.  The older families around
 * FP_FeatureExtract / KV_FP_FeatureExtract return 1 for success instead.
 */
#ifndef FPKIT_FPERROR_H
#define FPKIT_FPERROR_H

#ifdef __cplusplus
extern "C" {
#endif

#define FP_OK 0

/* AlgoErrorCode: returned by libfpalgo. */
enum AlgoErrorCode {
    ALGO_ERR_IMAGE_FORMAT      = -100007, /* Illegal image data format */
    ALGO_ERR_IMAGE_SIZE        = -100008, /* Illegal image size */
    ALGO_ERR_MEMORY            = -100009, /* Memory request failed */
    ALGO_ERR_EXTRACT           = -100010, /* Fingerprint feature extraction failed */
    ALGO_ERR_MATCH             = -100011, /* Fingerprint feature comparison failed */
    ALGO_ERR_COMPRESS          = -100012, /* Image compression failed */
    ALGO_ERR_DECOMPRESS        = -100013, /* Image decompression failed */
    ALGO_ERR_PARAM             = -100015, /* Invalid parameter */
    ALGO_ERR_QUALITY           = -100016, /* Failed to get image quality */
    ALGO_ERR_SAVE_FILE         = -100020, /* Save file error */
    ALGO_ERR_FEATURE_FORMAT    = -100021  /* Illegal feature format */
};

/* LiveAlgoErrorCode: returned by libfplive (and -101001 by the driver when
 * freeing a detector fails). */
enum LiveAlgoErrorCode {
    LIVE_ERR_INIT              = -101001,
    LIVE_ERR_NO_INIT           = -101002,
    LIVE_ERR_LOAD_PARAM        = -101003,
    LIVE_ERR_LOAD_MODEL        = -101004,
    LIVE_ERR_IMAGE_SIZE        = -101005
};

/* ModuleErrorCode: a non-zero module status byte s (1..255) is returned as
 * MODULE_ERR_BASE - s. */
#define MODULE_ERR_BASE (-200000)
#define MODULE_ERROR_CODE(s) (MODULE_ERR_BASE - (int)(unsigned char)(s))

/* SdkErrorCode: the driver's own failures. */
enum SdkErrorCode {
    SDK_ERR_USER_CANCEL        = -400000,
    SDK_ERR_PARAM              = -400001,
    SDK_ERR_TIMEOUT            = -400002,
    SDK_ERR_NOT_SUPPORT        = -400003,
    SDK_ERR_OPEN_DEVICE        = -400004,
    SDK_ERR_NO_DEVICE          = -400005,
    SDK_ERR_INVALID_HANDLE     = -400006,
    SDK_ERR_LOAD_DLL           = -400007,
    SDK_ERR_ALG                = -400008,
    SDK_ERR_FAKE_FINGER        = -400009,
    SDK_ERR_RESIDUAL_FINGER    = -400010,
    SDK_ERR_SEND               = -400011,
    SDK_ERR_RECV               = -400012,
    SDK_ERR_RECV_SIZE          = -400013,
    SDK_ERR_RSA_GEN_KEY        = -400014,
    SDK_ERR_RSA_PUBLIC_ENC     = -400015,
    SDK_ERR_RSA_PRIVATE_DEC    = -400016,
    SDK_ERR_RSA_DEPACK         = -400017,
    SDK_ERR_RSA_PACK           = -400018,
    SDK_ERR_NEED_RSA_KEY       = -400019,
    SDK_ERR_CRC                = -400020,
    SDK_ERR_NOT_OPEN           = -400021,
    SDK_ERR_WAIT_RECV          = -400022,
    SDK_ERR_BUSY               = -400023
};

/* TransportCode: positive results of the driver's transport steps. */
enum TransportCode {
    TRANSPORT_REOPEN_FAILED    = 0x8101, /* re-opening the port before a command failed */
    TRANSPORT_SEND_INCOMPLETE  = 0x8102, /* the frame was not written completely */
    TRANSPORT_BAD_ARGUMENT     = 0x8204, /* missing output buffer, unknown device name, negative port */
    TRANSPORT_NO_REPLY         = 0x9002  /* no reply byte within the wait, or the wait failed */
};

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPERROR_H */
