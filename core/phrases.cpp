/*
 * Keeps the instrument's display texts in a table of pointers indexed by phrase number. An entry
 * points to a constant string, to an editable name buffer or to a run-time text buffer, and
 * ResetPhraseTable makes that choice for the whole table. Readers go through GetPhrase. A text
 * changes in one of two ways: SetPhrase redirects the table entry to another string, while
 * GetPhraseBuffer and SetPhraseBufferText work on the characters in the entry's own buffer. A
 * static object fills the buffers and the table during program initialization, before main runs.
 */
#include "core/phrases.h"

#include <cstring>

namespace {

// The constant phrases, by number. Entries that point to a buffer (the editable source names and
// the run-time texts) are null here; ResetPhraseTable points them at their buffers.
const char* const kConstantPhrases[kConstantPhraseCount] = {
    "",  // 0
    "time base",  // 1
    "trigger",  // 2
    "display",  // 3
    "serial words",  // 4
    "marker",  // 5
    "define meas",  // 6
    "wform math",  // 7
    "limit test",  // 8
    "common mode",  // 9
    "utility",  // 10
    "channel",  // 11
    "off",  // 12
    "on",  // 13
    "state",  // 14
    "mode",  // 15
    "none",  // 16
    "internal",  // 17
    "external",  // 18
    "cancel",  // 19
    "done",  // 20
    "enter",  // 21
    "source",  // 22
    "normal",  // 23
    "assign",  // 24
    "                                                                                               ",  // 25
    "save",  // 26
    "add to",  // 27
    "clear",  // 28
    "stimulus",  // 29
    "response",  // 30
    "delayed scale",  // 31
    "delayed position",  // 32
    "all data",  // 33
    "on-screen data",  // 34
    "reference",  // 35
    "left",  // 36
    "center",  // 37
    "right",  // 38
    "main",  // 39
    "window",  // 40
    "LRAvg",  // 41
    "sweep",  // 42
    "triggered",  // 43
    "auto",  // 44
    "WMask",  // 45
    "edge",  // 46
    "width <",  // 47
    "pattern",  // 48
    "TDT",  // 49
    "time",  // 50
    "event",  // 51
    "level",  // 52
    "slope",  // 53
    "pos",  // 54
    "neg",  // 55
    "noise reject",  // 56
    "holdoff time",  // 57
    "average",  // 58
    "infinite",  // 59
    "draw waveform",  // 60
    "fast",  // 61
    "connected dots",  // 62
    "high resolution",  // 63
    "axis",  // 64
    "grid",  // 65
    "frame",  // 66
    "acquisition",  // 67
    "persistence",  // 68
    "persistence time",  // 69
    "# of averages",  // 70
    "graphs",  // 71
    "TDR / TDT",  // 72
    "location",  // 73
    "upper level",  // 74
    "lower level",  // 75
    "middle level",  // 76
    "waveform",  // 77
    "pixel",  // 78
    "pixel memory",  // 79
    "memory",  // 80
    "function",  // 81
    "operand 1",  // 82
    "operand 2",  // 83
    "operator",  // 84
    "setup",  // 85
    "setup memory",  // 86
    "TDT dest",  // 87
    "hour",  // 88
    "minutes",  // 89
    "second",  // 90
    "normalize",  // 91
    "default",  // 92
    "add",  // 93
    "points",  // 94
    "measure",  // 95
    "Ax Position",  // 96
    "Bx Position",  // 97
    "Ay Position",  // 98
    "By Position",  // 99
    "peak_detect",  // 100
    "all waveforms",  // 101
    "rising",  // 102
    "falling",  // 103
    "edge threshold",  // 104
    "edge threshold",  // 105
    "start src",  // 106
    "stop src",  // 107
    "from edge #",  // 108
    "to edge #",  // 109
    "start edge",  // 110
    "stop edge",  // 111
    "define",  // 112
    "delay",  // 113
    "top-base",  // 114
    "thresholds",  // 115
    "point",  // 116
    "user defined",  // 117
    "top",  // 118
    "base",  // 119
    "%",  // 120
    "serial offset",  // 121
    "10%,50%,90%",  // 122
    "scale",  // 123
    "offset",  // 124
    "magnify scale",  // 125
    "magnify offset",  // 126
    "magnify",  // 127
    "AC",  // 128
    "DC",  // 129
    "HF Reject",  // 130
    "LF Reject",  // 131
    "coupling",  // 132
    "impedance",  // 133
    "attenuation",  // 134
    "probe",  // 135
    "calibrate",  // 136
    "                   current        mean",  // 137
    "  std dev        min            max",  // 138
    "(user)",  // 139
    "             X                   Y",  // 140
    "20%,50%,80%",  // 141
    "and",  // 142
    "nand",  // 143
    "     1/\xB4X =",  // 144
    "aux",  // 145
    "or",  // 146
    "nor",  // 147
    "-------------------",  // 148
    "     Edge?     ",  // 149
    "    Maxima?    ",  // 150
    "    Minima?    ",  // 151
    "     Time?     ",  // 152
    "   Voltage?    ",  // 153
    "  Top = Base   ",  // 154
    "  Small zone   ",  // 155
    "    Lower?     ",  // 156
    "    Upper?     ",  // 157
    "  Thresholds?  ",  // 158
    "  Invalid top  ",  // 159
    " Invalid base  ",  // 160
    "  Incomplete   ",  // 161
    "    Source?    ",  // 162
    "  Source off   ",  // 163
    " Clipped high  ",  // 164
    "  Clipped low  ",  // 165
    "    Clipped    ",  // 166
    "   All holes   ",  // 167
    "    No data    ",  // 168
    "  Off screen   ",  // 169
    "  Meas cancel  ",  // 170
    " Meas timeout  ",  // 171
    "    No meas    ",  // 172
    "     Peak?     ",  // 173
    "     Eye?      ",  // 174
    "   NRZ Eye?    ",  // 175
    "     Cal?      ",  // 176
    " Channels > 1  ",  // 177
    "               ",  // 178
    "Small amplitude",  // 179
    " Averaging...  ",  // 180
    " Edge not used ",  // 181
    " Meas aborted  ",  // 182
    " Jitter mode?  ",  // 183
    "---------------",  // 184
    "Too few points ",  // 185
    "  Bad loop bw  ",  // 186
    "manual",  // 187
    "rise time",  // 188
    "X1-Y1 Source",  // 189
    "X2-Y2 Source",  // 190
    "A Source",  // 191
    "B Source",  // 192
    "\xB4X",  // 193
    "Constant Freq Clock",  // 194
    "Variable Freq Clock",  // 195
    "Bandwidth",  // 196
    "disk",  // 197
    "1 - 4",  // 198
    "automask",  // 199
    "colors",  // 200
    "CRT pattern",  // 201
    "channel 1",  // 202
    "channel 2",  // 203
    "channel 3",  // 204
    "channel 4",  // 205
    "Waveform Overlap",  // 206
    "Memories, Histogram",  // 207
    "Delayed Background",  // 208
    "Markers",  // 209
    "decorations",  // 210
    "display labels",  // 211
    "Waveform Background",  // 212
    "Display Background",  // 213
    "Grid",  // 214
    "Graticule Outline",  // 215
    "Graticule Highlight",  // 216
    "Graticule Shadow",  // 217
    "Graticule Text",  // 218
    "Measurements",  // 219
    "Status Text",  // 220
    "Error Text",  // 221
    "Warning Text",  // 222
    "ok text",  // 223
    "Color grade level 1",  // 224
    "Color grade level 2",  // 225
    "Color grade level 3",  // 226
    "Color grade level 4",  // 227
    "Color grade level 5",  // 228
    "Color grade level 6",  // 229
    "Color grade level 7",  // 230
    "output",  // 231
    "decibel",  // 232
    "divisions",  // 233
    "ratio",  // 234
    "\xB4Y",  // 235
    "set",  // 236
    "skip",  // 237
    "continue",  // 238
    "abort",  // 239
    "recall",  // 240
    "horizontal",  // 241
    "file",  // 242
    "file name",  // 243
    "execute",  // 244
    "operation",  // 245
    "position",  // 246
    "destination",  // 247
    "create mask",  // 248
    "screen",  // 249
    "ThinkJet",  // 250
    "PaintJet Color",  // 251
    "LaserJet",  // 252
    "Epson",  // 253
    "Mono EPS",  // 254
    "create",  // 255
    "unknown",  // 256
    "device",  // 257
    "paper",  // 258
    "transparency",  // 259
    "GPIB",  // 260
    "Centronics",  // 261
    "GPIB address",  // 262
    "setup factors",  // 263
    "portrait",  // 264
    "landscape",  // 265
    "paper length",  // 266
    "English",  // 267
    "Metric",  // 268
    "form feed",  // 269
    "port",  // 270
    "print",  // 271
    "printer",  // 272
    "orientation",  // 273
    "all",  // 274
    "factors",  // 275
    "media",  // 276
    "auto pen",  // 277
    "format",  // 278
    "black",  // 279
    "red",  // 280
    "date",  // 281
    "time",  // 282
    "memory depth",  // 283
    "self test",  // 284
    "green",  // 285
    "exit",  // 286
    "blue",  // 287
    "color",  // 288
    "hue",  // 289
    "gray scale",  // 290
    "year",  // 291
    "month",  // 292
    "day",  // 293
    "view",  // 294
    "copy",  // 295
    "saturation",  // 296
    "luminosity",  // 297
    "controller",  // 298
    "non controller",  // 299
    "TIFF",  // 300
    "debug",  // 301
    "constant",  // 302
    "mainframe",  // 303
    "PCX",  // 304
    "intensity",  // 305
    ")-(",  // 306
    "either",  // 307
    "minimum",  // 308
    "maximum",  // 309
    "type",  // 310
    "enabled",  // 311
    "disabled",  // 312
    "#Avgs: ",  // 313
    "from",  // 314
    "to",  // 315
    "light output",  // 316
    "  minimum         maximum",  // 317
    "mean, stddev",  // 318
    "min, max",  // 319
    "statistics",  // 320
    "vertical units",  // 321
    "atten units",  // 322
    "units",  // 323
    "horizontal units",  // 324
    "propogation",  // 325
    "attenuation",  // 326
    "overload",  // 327
    "cleared",  // 328
    "probe cal",  // 329
    "gnd",  // 330
    "vhistogram",  // 331
    "ac,lfrej",  // 332
    "Vc",  // 333
    "dc 50\xCD ",  // 334
    "ac 50\xCD",  // 335
    "hhistogram",  // 336
    "1M Ohm",  // 337
    "ac 1M\xCD",  // 338
    "long",  // 339
    "present",  // 340
    "not present",  // 341
    "MSBFirst",  // 342
    "LSBFirst",  // 343
    "ASCII",  // 344
    "byte",  // 345
    "word",  // 346
    "raw",  // 347
    "interpolation",  // 348
    "versus",  // 349
    "plug-in",  // 350
    "program",  // 351
    "Model",  // 352
    "serial number",  // 353
    "Calibration Status",  // 354
    "Power On Test",  // 355
    "color purity",  // 356
    "calibrated",  // 357
    "uncalibrated",  // 358
    "acquisition",  // 359
    "clock",  // 360
    "passed",  // 361
    "failed",  // 362
    "slot",  // 363
    "board",  // 364
    "bottom",  // 365
    "Serial #",  // 366
    "plug-ins",  // 367
    "empty",  // 368
    "width",  // 369
    "polarity",  // 370
    "present >",  // 371
    "present <",  // 372
    "range",  // 373
    " H ",  // 374
    " L ",  // 375
    " X ",  // 376
    "stop on failure",  // 377
    "hits",  // 378
    "MIN",  // 379
    "entered",  // 380
    "exited",  // 381
    "when",  // 382
    "pos",  // 383
    "neg",  // 384
    "lower limit",  // 385
    "upper limit",  // 386
    "smoothing",  // 387
    " \x88 ",  // 388
    " \x89 ",  // 389
    " A ",  // 390
    " B ",  // 391
    " C ",  // 392
    " D ",  // 393
    "low",  // 394
    "MAX",  // 395
    "high",  // 396
    "rising",  // 397
    "falling",  // 398
    "2 src meas",  // 399
    "mask test regions",  // 400
    "count",  // 401
    "event",  // 402
    "real time",  // 403
    "equivalent time",  // 404
    "arm on",  // 405
    "move",  // 406
    "trigger on",  // 407
    "active high",  // 408
    "active low",  // 409
    "filter",  // 410
    "BW limit",  // 411
    "bandwidth",  // 412
    "hysteresis",  // 413
    "high sensitivity",  // 414
    "ext gain",  // 415
    "ext offset",  // 416
    "sampling rate",  // 417
    "sampling mode",  // 418
    "backspace",  // 419
    "insert",  // 420
    "text,verbose",  // 421
    "directory",  // 422
    "delete",  // 423
    "rename",  // 424
    "mask only",  // 425
    "complete",  // 426
    "load",  // 427
    "store",  // 428
    "declassify",  // 429
    "text,Y values",  // 430
    "start",  // 431
    "zero",  // 432
    "normalization",  // 433
    "p-p",  // 434
    "autoscale",  // 435
    "mask align",  // 436
    "threshold source",  // 437
    "to file",  // 438
    "from file",  // 439
    "to memory",  // 440
    "from waveform",  // 441
    "        \xB4 =",  // 442
    "",  // 443
    "",  // 444
    "horizontal scale",  // 445
    "vertical scale",  // 446
    "position",  // 447
    "offset",  // 448
    "help",  // 449
    "print format",  // 450
    "menu",  // 451
    "feature",  // 452
    "background",  // 453
    "key",  // 454
    "setup/hold",  // 455
    "transition",  // 456
    "operand 3",  // 457
    "line",  // 458
    "softkey",  // 459
    "hardkey",  // 460
    "averaging",  // 461
    "automatic",  // 462
    "Last Calibration",  // 463
    "Calibration Memory",  // 464
    "Slot   Vertical   Failure Code   Trigger   Failure Code",  // 465
    "Other Calibration Status",  // 466
    "Other",  // 467
    "Comments",  // 468
    "Auto Select",  // 469
    "Current Frame dTemp",  // 470
    "Protected",  // 471
    "Unprotected",  // 472
    "Slot  Model    Memory      Date    Time     Accuracy   dTemp",  // 473
    "single",  // 474
    "  std dev          min          max",  // 475
    "stop",  // 476
    "Calibrating",  // 477
    "low threshold",  // 478
    "high threshold",  // 479
    "Best",  // 480
    "edge number",  // 481
    "Service",  // 482
    "current",  // 483
    "model number",  // 484
    "N loops",  // 485
    "Expand about center",  // 486
    "calibration",  // 487
    "trigger level",  // 488
    "Expand about ground",  // 489
    "top level",  // 490
    "address",  // 491
    "Meas window",  // 492
    "period",  // 493
    "RMS",  // 494
    "analyzer",  // 495
    "base level",  // 496
    "Cal debug",  // 497
    "applications",  // 498
    "RMS method",  // 499
    "variable",  // 500
    "best accuracy",  // 501
    "Current Password",  // 502
    "text",  // 503
    "memory type",  // 504
    "mem scaling",  // 505
    "\xB4Time",  // 506
    "setup print",  // 507
    "scaling",  // 508
    "ac 75\xCD ",  // 509
    "refresh",  // 510
    "hybrid debug",  // 511
    "Boot Revision",  // 512
    "",  // 513
    "support",  // 514
    "readout",  // 515
    "accuracy",  // 516
    "NA",  // 517
    "50 Ohms",  // 518
    "> width",  // 519
    "< width",  // 520
    "CPU",  // 521
    "track source",  // 522
    "overwrite",  // 523
    "Best Accuracy Memory",  // 524
    "width >",  // 525
    "OBASIC",  // 526
    "input",  // 527
    "track",  // 528
    "measurement",  // 529
    " 0 ",  // 530
    " 1 ",  // 531
    " 2 ",  // 532
    " 3 ",  // 533
    " 4 ",  // 534
    " 5 ",  // 535
    " 6 ",  // 536
    " 7 ",  // 537
    " 8 ",  // 538
    "details",  // 539
    "test all boards",  // 540
    "Instrument Selftest",  // 541
    "Selftest menu",  // 542
    "Board",  // 543
    "Start",  // 544
    "Acq test",  // 545
    "CPU test",  // 546
    "Display test",  // 547
    "Expand about",  // 548
    "all tests",  // 549
    "Centronics port",  // 550
    "high-speed port",  // 551
    "boot ROM",  // 552
    "system ROM",  // 553
    "floating point",  // 554
    "sys bus (SIB)",  // 555
    "simul. I/O",  // 556
    "GPIB",  // 557
    "wr-thru shifter",  // 558
    "wr-thru table1",  // 559
    "wr-thru table2",  // 560
    "system RAM",  // 561
    "DSACK timeout",  // 562
    "clock/timer",  // 563
    " E ",  // 564
    "GSP registers",  // 565
    "decr color const",  // 566
    "decr RAM",  // 567
    "priority RAM",  // 568
    "VRAM",  // 569
    "color palette",  // 570
    "adder",  // 571
    "decrementer",  // 572
    "front panel",  // 573
    "Centronics port",  // 574
    "High-speed port",  // 575
    "Boot ROM checksum",  // 576
    "System ROM checksum",  // 577
    "Floating point unit",  // 578
    "System interface bus",  // 579
    "Simultaneous I/O",  // 580
    "Write-through shifter",  // 581
    "Write-through table 1",  // 582
    "Write-through table 2",  // 583
    "System RAM",  // 584
    "DSACK timeout",  // 585
    "Clock/Timer",  // 586
    "CRT setup",  // 587
    "Decrementer color constant",  // 588
    "Decrementer RAM",  // 589
    "Priority RAM",  // 590
    "VRAM",  // 591
    "Color palette",  // 592
    "Adder",  // 593
    "Decrementer",  // 594
    "Front Panel",  // 595
    "Testing - ",  // 596
    "Cancelled",  // 597
    "Passed",  // 598
    " FAILED ",  // 599
    "positive",  // 600
    "negative",  // 601
    "Mask To",  // 602
    "Mask T1",  // 603
    "Trigger, Color grade",  // 604
    "# active web connections",  // 605
    "acquisition 1",  // 606
    "acquisition 2",  // 607
    "Acq 1 test",  // 608
    "Acq 2 test",  // 609
    "Time base test",  // 610
    "display",  // 611
    "Both",  // 612
    "first on display",  // 613
    "Acquisition 1",  // 614
    "Acquisition 2",  // 615
    "Display",  // 616
    "Time base",  // 617
    "clock",  // 618
    "operand 4",  // 619
    "signal path",  // 620
    "pre-trigger",  // 621
    "post-trigger",  // 622
    "auto-trigger",  // 623
    "coarse interp.",  // 624
    "fine interp.",  // 625
    "analog trigger",  // 626
    "logic trigger",  // 627
    "Sequence Counter",  // 628
    "Sequence Memory",  // 629
    "Lookthru Memory",  // 630
    "Hybrid Test",  // 631
    "FISO Test",  // 632
    "Time base  Signal Path",  // 633
    "Pre-Trigger",  // 634
    "Post-Trigger",  // 635
    "Auto-Trigger",  // 636
    "Coarse Interpolator",  // 637
    "Fine Interpolator",  // 638
    "Trigger ",  // 639
    "Logic Trigger",  // 640
    "Clock Board",  // 641
    "Disk Sub-System",  // 642
    "CANCELLED - ",  // 643
    "Passed -- ",  // 644
    "ACQUISITION-1 ASSEMBLY suspected.",  // 645
    "ACQUISITION-2 ASSEMBLY suspected.",  // 646
    "DISTRIBUTION ASSEMBLY suspected.",  // 647
    "TIMEBASE ASSEMBLY suspected.",  // 648
    "DISPLAY ASSEMBLY suspected.",  // 649
    "CPU ASSEMBLY suspected.",  // 650
    "FLOPPY DISC ASSEMBLY suspected.",  // 651
    " Board Self-test",  // 652
    " Board Self-test ",  // 653
    " CANCELLED <<<<<",  // 654
    " Passed <<<<<",  // 655
    " assembly NOT PRESENT",  // 656
    "Passed -- Front Panel",  // 657
    ">>>>> Instrument self-test CANCELLED <<<<<",  // 658
    ">>>>> Instrument self-test PASSED <<<<<",  // 659
    ">>>>> Instrument self-test ",  // 660
    "Best  Normal",  // 661
    "smooth pts",  // 662
    "extended",  // 663
    "",  // 664
    "tb clock",  // 665
    "Probe comp",  // 666
    "trig out",  // 667
    "oscillator",  // 668
    "double pulse",  // 669
    "25 MHz",  // 670
    "150 MHz",  // 671
    "calibrate to",  // 672
    "update",  // 673
    "request",  // 674
    "problem",  // 675
    "report",  // 676
    "form",  // 677
    "  Total Pon Time : ",  // 678
    "hrs ",  // 679
    "Length Last Poff : ",  // 680
    "  Time Since Pon : ",  // 681
    "    Power Cycles : ",  // 682
    "8GSa/s",  // 683
    "4GSa/s",  // 684
    "Serial Number",  // 685
    "Analog BW",  // 686
    "2GSa/s",  // 687
    "Select Model#",  // 688
    "plug-in memory",  // 689
    "Update System",  // 690
    "configuration",  // 691
    "initialize",  // 692
    "system",  // 693
    "firmware",  // 694
    "",  // 695
    "fail when",  // 696
    "test",  // 697
    "vertical",  // 698
    "skew",  // 699
    "span",  // 700
    "resolution",  // 701
    "magnify span",  // 702
    "center freq",  // 703
    "peak 1",  // 704
    "peak 2",  // 705
    "peak level",  // 706
    "rectangular",  // 707
    "Hanning",  // 708
    "flattop",  // 709
    "standard",  // 710
    "mhistogram",  // 711
    "never",  // 712
    "inside",  // 713
    "outside",  // 714
    "always",  // 715
    "fail action",  // 716
    "fail",  // 717
    "pass",  // 718
    "ignore",  // 719
    "forever",  // 720
    "  fail          total     status",  // 721
    "                                 Region  Violations",  // 722
    "failures",  // 723
    "FFT",  // 724
    "run",  // 725
    "> time",  // 726
    "< time",  // 727
    "run until",  // 728
    "summary",  // 729
    "DeskJet 500C",  // 730
    "fall time",  // 731
    "waveforms",  // 732
    "direction",  // 733
    "completion",  // 734
    "# failures",  // 735
    "# waveforms",  // 736
    "Store summary",  // 737
    "Store wforms",  // 738
    "Store screen",  // 739
    "setup time",  // 740
    "symbol",  // 741
    "row",  // 742
    "10 bit",  // 743
    "label",  // 744
    "binary",  // 745
    "select",  // 746
    "decimal",  // 747
    "hold time",  // 748
    "setup and hold",  // 749
    "samples",  // 750
    "linear",  // 751
    "logarithmic",  // 752
    "scale type",  // 753
    "scale mode",  // 754
    "hexadecimal",  // 755
    "hist scale",  // 756
    "Color TIFF",  // 757
    "special",  // 758
    "color grade",  // 759
    "#failures lower limit",  // 760
    "#failures upper limit",  // 761
    "#other failures",  // 762
    "#total failures",  // 763
    "#total runs",  // 764
    "pass percentage",  // 765
    "fail when",  // 766
    "lower limit",  // 767
    "upper limit",  // 768
    "current status",  // 769
    "limits",  // 770
    "limit",  // 771
    "DeskJet B/W",  // 772
    "PaintJet B/W",  // 773
    "to pixel mem",  // 774
    "to disk",  // 775
    "to printer",  // 776
    "to .SUM file",  // 777
    "GIF",  // 778
    "DeskJet 550C",  // 779
    "scale source",  // 780
    "brief",  // 781
    "statistics n",  // 782
    "delay by",  // 783
    "refresh rate",  // 784
    "mask test",  // 785
    "polygon",  // 786
    "mask",  // 787
    "total",  // 788
    "edit",  // 789
    "time qualified",  // 790
    "Total UI",  // 791
    "Failed UI",  // 792
    "Total Waveforms",  // 793
    "Failed Waveforms",  // 794
    "Amplitude",  // 795
    " is < ",  // 796
    "                           polygon violations  polygon violations",  // 797
    "x",  // 798
    "y",  // 799
    nullptr,  // 800: buffer
    nullptr,  // 801: buffer
    nullptr,  // 802: buffer
    nullptr,  // 803: buffer
    nullptr,  // 804: buffer
    nullptr,  // 805: buffer
    nullptr,  // 806: buffer
    nullptr,  // 807: buffer
    nullptr,  // 808: buffer
    nullptr,  // 809: buffer
    nullptr,  // 810: buffer
    nullptr,  // 811: buffer
    nullptr,  // 812: buffer
    nullptr,  // 813: buffer
    nullptr,  // 814: buffer
    nullptr,  // 815: buffer
    nullptr,  // 816: buffer
    nullptr,  // 817: buffer
    nullptr,  // 818: buffer
    nullptr,  // 819: buffer
    nullptr,  // 820: buffer
    nullptr,  // 821: buffer
    nullptr,  // 822: buffer
    nullptr,  // 823: buffer
    nullptr,  // 824: buffer
    nullptr,  // 825: buffer
    nullptr,  // 826: buffer
    nullptr,  // 827: buffer
    nullptr,  // 828: buffer
    nullptr,  // 829: buffer
    nullptr,  // 830: buffer
    nullptr,  // 831: buffer
    nullptr,  // 832: buffer
    nullptr,  // 833: buffer
    nullptr,  // 834: buffer
    nullptr,  // 835: buffer
    nullptr,  // 836: buffer
    nullptr,  // 837: buffer
    nullptr,  // 838: buffer
    nullptr,  // 839: buffer
    nullptr,  // 840: buffer
    nullptr,  // 841: buffer
    nullptr,  // 842: buffer
    nullptr,  // 843: buffer
    nullptr,  // 844: buffer
    nullptr,  // 845: buffer
    nullptr,  // 846: buffer
    nullptr,  // 847: buffer
    nullptr,  // 848: buffer
    nullptr,  // 849: buffer
    nullptr,  // 850: buffer
    nullptr,  // 851: buffer
    nullptr,  // 852: buffer
    nullptr,  // 853: buffer
    nullptr,  // 854: buffer
    nullptr,  // 855: buffer
    nullptr,  // 856: buffer
    nullptr,  // 857: buffer
    nullptr,  // 858: buffer
    nullptr,  // 859: buffer
    nullptr,  // 860: buffer
    nullptr,  // 861: buffer
    nullptr,  // 862: buffer
    nullptr,  // 863: buffer
    nullptr,  // 864: buffer
    nullptr,  // 865: buffer
    nullptr,  // 866: buffer
    nullptr,  // 867: buffer
    nullptr,  // 868: buffer
    nullptr,  // 869: buffer
    nullptr,  // 870: buffer
    nullptr,  // 871: buffer
    nullptr,  // 872: buffer
    nullptr,  // 873: buffer
    "D0",  // 874
    "D1",  // 875
    "D2",  // 876
    "D3",  // 877
    "D4",  // 878
    "D5",  // 879
    "D6",  // 880
    "D7",  // 881
    "D8",  // 882
    "D9",  // 883
    "D10",  // 884
    "D11",  // 885
    "D12",  // 886
    "D13",  // 887
    "D14",  // 888
    "D15",  // 889
    "D16",  // 890
    "D17",  // 891
    "D18",  // 892
    "D19",  // 893
    "D20",  // 894
    "D21",  // 895
    "D22",  // 896
    "D23",  // 897
    "D24",  // 898
    "D25",  // 899
    "D26",  // 900
    "D27",  // 901
    "D28",  // 902
    "D29",  // 903
    "D30",  // 904
    "D31",  // 905
    "Bus 1",  // 906
    "Bus 2",  // 907
    "Bus 3",  // 908
    "Bus 4",  // 909
    "m1",  // 910
    "m2",  // 911
    "m3",  // 912
    "m4",  // 913
    "rc",  // 914
    "i2",  // 915
    "mt",  // 916
    "js",  // 917
    "f1",  // 918
    "f2",  // 919
    "f3",  // 920
    "f4",  // 921
    "h",  // 922
    "cg",  // 923
    "dm",  // 924
    "next",  // 925
    "previous",  // 926
    "",  // 927
    "",  // 928
    "Timebase Clk",  // 929
    "525/60 Hz",  // 930
    "625/50 Hz",  // 931
    "875/60 Hz",  // 932
    "field",  // 933
    "",  // 934
    "",  // 935
    "",  // 936
    "TV",  // 937
    "standard tv",  // 938
    "sync polarity",  // 939
    "eye signal type",  // 940
    "pulse",  // 941
    "NRZ",  // 942
    "AMI",  // 943
    "CMI",  // 944
    "data",  // 945
    "wavelength",  // 946
    "optical power",  // 947
    "Margin %",  // 948
    "mask margins",  // 949
    "Mask Margin",  // 950
    "Total Hits",  // 951
    "Margin Hits",  // 952
    "Mask Hits",  // 953
    "auto fit",  // 954
    "",  // 955
    "apply",  // 956
    "optical",  // 957
    "electrical",  // 958
    "measure eye",  // 959
    "color scheme",  // 960
    "colors",  // 961
    "scheme",  // 962
    "custom",  // 963
    "customize",  // 964
    "display options",  // 965
    "options",  // 966
    "labels",  // 967
    "bus",  // 968
    nullptr,  // 969: buffer
    "Standard",  // 970
    "Metallic",  // 971
    "Santa Fe",  // 972
    "Pacifica",  // 973
    "Industrial",  // 974
    "Safari",  // 975
    "Neon",  // 976
    "Lunar",  // 977
    "Dante",  // 978
    "Monochrome",  // 979
    "digital",  // 980
    "de-emphasis",  // 981
    "size",  // 982
    "area",  // 983
    "connect dots",  // 984
    "user interface",  // 985
    "interface",  // 986
    "PCI express",  // 987
    "screen saver",  // 988
    "internal disp",  // 989
    "ext disp res",  // 990
    "640 x 480",  // 991
    "800 x 600",  // 992
    "1024 x 768",  // 993
    "screen saver time",  // 994
    "without",  // 995
    "key/knob events",  // 996
    "triggers",  // 997
    "meas not found",  // 998
    "application",  // 999
    "procedure",  // 1000
    "to define",  // 1001
    "a mask",  // 1002
    "sampling",  // 1003
    "rate",  // 1004
    "record",  // 1005
    "length",  // 1006
    "LabView",  // 1007
    "MathCad",  // 1008
    "Excel",  // 1009
    "personality",  // 1010
    "gen purpose",  // 1011
    "high perf",  // 1012
    "voice",  // 1013
    "sequential",  // 1014
    "edges",  // 1015
    "speech",  // 1016
    "speech input",  // 1017
    "speech output",  // 1018
    "training",  // 1019
    "commands",  // 1020
    "measurements",  // 1021
    "both",  // 1022
    "recognize",  // 1023
    "generate",  // 1024
    "user 1",  // 1025
    "user 2",  // 1026
    "user 3",  // 1027
    "male",  // 1028
    "female",  // 1029
    "speaker",  // 1030
    "vocabulary",  // 1031
    "volume",  // 1032
    "sensitivity",  // 1033
    "holdoff and",  // 1034
    "conditioning",  // 1035
    "lab proto",  // 1036
    "shading",  // 1037
    "menu anim",  // 1038
    "key anim",  // 1039
    "access type",  // 1040
    "host",  // 1041
    "Mem Map HW",  // 1042
    "peek",  // 1043
    "poke",  // 1044
    "data size",  // 1045
    "register",  // 1046
    "8 bits",  // 1047
    "16 bits",  // 1048
    "32 bits",  // 1049
    "debug source",  // 1050
    "autoscale",  // 1051
    "debug X data",  // 1052
    "debug Y data",  // 1053
    "plot histogram",  // 1054
    "Top-base sens",  // 1055
    "meas list",  // 1056
    "meas desc",  // 1057
    "debug meas",  // 1058
    "measure",  // 1059
    "extd features",  // 1060
    "path",  // 1061
    "log",  // 1062
    "ISI",  // 1063
    "outer shape",  // 1064
    "inner shape",  // 1065
    "outer shading",  // 1066
    "inner shading",  // 1067
    "square",  // 1068
    "round",  // 1069
    "bevel",  // 1070
    "Rev 2 Menus",  // 1071
    "DurErove",  // 1072
    "Manual Placement",  // 1073
    "Track Waveforms",  // 1074
    "Track Measurements",  // 1075
    ">",  // 1076
    "<",  // 1077
    "is >",  // 1078
    "is <",  // 1079
    "16-bit memory",  // 1080
    "32-bit memory",  // 1081
    "acq board",  // 1082
    "acq status reg",  // 1083
    "screen linear",  // 1084
    "screen block",  // 1085
    "screen masked",  // 1086
    "screen mask blk",  // 1087
    "screen flash",  // 1088
    "priority enc",  // 1089
    "color register",  // 1090
    "data mask reg",  // 1091
    "LCD intensity",  // 1092
    "row/col set",  // 1093
    "scan line set",  // 1094
    "hlt/bkd row set",  // 1095
    "scan line int clr",  // 1096
    "gen control reg",  // 1097
    "all addresses",  // 1098
    "web access enabled",  // 1099
    "fxnrzeye",  // 1100
    "DAC",  // 1101
    "latch",  // 1102
    "action type",  // 1103
    "set preamp",  // 1104
    "set atten",  // 1105
    "LT write",  // 1106
    "load vex",  // 1107
    "TRESET",  // 1108
    "parameter 1",  // 1109
    "parameter 2",  // 1110
    "parameter 3",  // 1111
    "OFFSET1",  // 1112
    "OFFSET2",  // 1113
    "OFFSET3",  // 1114
    "OFFSET4",  // 1115
    "LOTRIG1",  // 1116
    "LOTRIG2",  // 1117
    "LOTRIG3",  // 1118
    "L0TRIG4/AUX",  // 1119
    "HITRIG1",  // 1120
    "HITRIG2",  // 1121
    "HITRIG3",  // 1122
    "HITRIG4",  // 1123
    "HYST1",  // 1124
    "HYST2",  // 1125
    "HYST3",  // 1126
    "HYST4",  // 1127
    "SYSREF",  // 1128
    "PROBEID",  // 1129
    "fy1peak",  // 1130
    "fy1npeak",  // 1131
    "DLYD",  // 1132
    "Russian",  // 1133
    "PROBE1",  // 1134
    "PROBE2",  // 1135
    "DLYCNTL",  // 1136
    "DAC ID",  // 1137
    "value type",  // 1138
    "TMRDACDATA",  // 1139
    "TIMRST",  // 1140
    "CNTRRESET",  // 1141
    "ACCAL0",  // 1142
    "ACCAL1",  // 1143
    "DCCAL",  // 1144
    "FRESET",  // 1145
    "PCGHI",  // 1146
    "TMRDACCLK",  // 1147
    "HWD0BUFEN",  // 1148
    "D0SYSDACEN",  // 1149
    "CTL8",  // 1150
    "PKCLIPPED",  // 1151
    "CSHYSDAC",  // 1152
    "ENVOL",  // 1153
    "TTLTRGSEL0",  // 1154
    "TTLTRGSEL1",  // 1155
    "TTLTRGSEL2",  // 1156
    "LTRIGACNTL",  // 1157
    "TRGDCLFR",  // 1158
    "TRGACLFR",  // 1159
    "PRB1DCCOUP",  // 1160
    "PRB2DCCOUP",  // 1161
    "OUT0",  // 1162
    "OUT1",  // 1163
    "OUT2",  // 1164
    "OUT3",  // 1165
    "INTRPCALWID",  // 1166
    "HFOSC",  // 1167
    "CSBYPASS",  // 1168
    "CLKSEL0",  // 1169
    "CLKSEL1",  // 1170
    "CLKSEL100M",  // 1171
    "PK",  // 1172
    "X20",  // 1173
    "VTX",  // 1174
    "CHACDC0",  // 1175
    "CHACDC1",  // 1176
    "CHACDC2",  // 1177
    "CHACDC3",  // 1178
    "TBWRRD",  // 1179
    "TBFAKEARUN",  // 1180
    "TBCLRARUN",  // 1181
    "TBLOADBURP",  // 1182
    "FISOWRRD",  // 1183
    "TBINTRPCAL1",  // 1184
    "TBINTRPCAL2",  // 1185
    "TBSTARTCAL",  // 1186
    "BNCCLK",  // 1187
    "latch ID",  // 1188
    "latch value",  // 1189
    "code",  // 1190
    "voltage",  // 1191
    "advanced",  // 1192
    "Math/FFT",  // 1193
    "meas",  // 1194
    "Intrp Cal",  // 1195
    "peak detect",  // 1196
    "HFRHYSCNTL",  // 1197
    "TVTRGBWLIM",  // 1198
    "ENATVTRG",  // 1199
    "scope window",  // 1200
    "keys",  // 1201
    "key hilite",  // 1202
    "key shadow 1",  // 1203
    "key shadow 2",  // 1204
    "key text",  // 1205
    "key fields",  // 1206
    "field hilite",  // 1207
    "field shadow",  // 1208
    "field text",  // 1209
    "slave fields",  // 1210
    "slaved hilite",  // 1211
    "slaved shadow",  // 1212
    "slaved text",  // 1213
    "slaved hilite",  // 1214
    "menu shadow",  // 1215
    "menu text",  // 1216
    "masks",  // 1217
    "scope debug",  // 1218
    "scope",  // 1219
    "trg dly deq0",  // 1220
    "trg dly deq1",  // 1221
    "trg dly deq2",  // 1222
    "trg dly ckeq",  // 1223
    "parameter 4",  // 1224
    "set delay",  // 1225
    "trg D delay 0",  // 1226
    "trg D delay 1",  // 1227
    "trg D delay 2",  // 1228
    "trg Clk delay",  // 1229
    "TDR / TDT 2",  // 1230
    "TDR / TDT 4",  // 1231
    "1 only",  // 1232
    "2 only",  // 1233
    "3 only",  // 1234
    "4 only",  // 1235
    "normalize 1",  // 1236
    "normalize 2",  // 1237
    "normalize 3",  // 1238
    "normalize 4",  // 1239
    "TDT 1 dest",  // 1240
    "TDT 2 dest",  // 1241
    "TDT 3 dest",  // 1242
    "TDT 4 dest",  // 1243
    "TDR 1 dest",  // 1244
    "TDR 2 dest",  // 1245
    "TDR 3 dest",  // 1246
    "TDR 4 dest",  // 1247
    "TDR rate",  // 1248
    "ref plane",  // 1249
    "TDR skew",  // 1250
    "gain",  // 1251
    "TDR preset",  // 1252
    "mask memory",  // 1253
    "mask to waveform",  // 1254
    "fill display",  // 1255
    "align mode",  // 1256
    "error corr on",  // 1257
    "start measmt after",  // 1258
    "dark cal",  // 1259
    "correct factor",  // 1260
    "move polygon",  // 1261
    "save / recall",  // 1262
    "velocity (meter)",  // 1263
    "velocity (feet)",  // 1264
    "L / C",  // 1265
    "Excess L / C",  // 1266
    "thruput",  // 1267
    "flatness",  // 1268
    "violation",  // 1269
    "logic",  // 1270
    "glitch",  // 1271
    "runt",  // 1272
    "eye",  // 1273
    "from chan",  // 1274
    "TDR/TDT cal",  // 1275
    "TVTRGNCH1_2",  // 1276
    "FISOWRRD",  // 1277
    "INVTVTRG",  // 1278
    "Intrp Hist",  // 1279
    "block poke",  // 1280
    "Dialog Foreground",  // 1281
    "Dialog Background",  // 1282
    "Button Foreground",  // 1283
    "Button Background",  // 1284
    "English",  // 1285
    "French",  // 1286
    "German",  // 1287
    "Japanese",  // 1288
    "Spanish",  // 1289
    "Italian",  // 1290
    "Korean",  // 1291
    "Chinese (Traditional)",  // 1292
    "Chinese (Simplified)",  // 1293
    "Trigger Inputs",  // 1294
    "Measurement Icons 1",  // 1295
    "Time Scales",  // 1296
    "double click time",  // 1297
    "compressed",  // 1298
    "Pulse Width",  // 1299
    "716xx Compatible",  // 1300
    "718xx Compatible",  // 1301
    "Standard",  // 1302
    "slow",  // 1303
    "short",  // 1304
    "medium",  // 1305
    "Window Text",  // 1306
    "Window Background",  // 1307
    "9-bit BW Filter",  // 1308
    "Fleetwaveform",  // 1309
    "Channel 1, Function 1",  // 1310
    "Channel 2, Function 2",  // 1311
    "Channel 3, Function 3",  // 1312
    "Channel 4, Function 4",  // 1313
    "pwidth",  // 1314
    "nwidth",  // 1315
    "fypwidth",  // 1316
    "fynwidth",  // 1317
    "tmax",  // 1318
    "1st cycle",  // 1319
    "Debug Mode",  // 1320
    "Dbg Create Mode",  // 1321
    "Dbg Output Mode",  // 1322
    "Debug OFF",  // 1323
    "Debug ON",  // 1324
    "Screen",  // 1325
    "File",  // 1326
    "File && Screen",  // 1327
    "Create",  // 1328
    "Append",  // 1329
    "Debug Filename",  // 1330
    "fapwidth",  // 1331
    "fanwidth",  // 1332
    "invert mask",  // 1333
    "tmin",  // 1334
    "bind 1/0 levels",  // 1335
    "Under Communication",  // 1336
    "communication",  // 1337
    "mask test violation",  // 1338
    "faperiod",  // 1339
    "encoding",  // 1340
    "rz",  // 1341
    "nrz",  // 1342
    "Horizontal Tolerance",  // 1343
    "Vertical Tolerance",  // 1344
    "-1",  // 1345
    "Auto Placment",  // 1346
    "Manual Placement",  // 1347
    "Tavi Display Strategy Ctrl",  // 1348
    "Tavi Display Threshold Ctrl",  // 1349
    "None",  // 1350
    "Extrema - Actual",  // 1351
    "Just LFD Data",  // 1352
    "Vertical Digital",  // 1353
    "Diagonal Digital",  // 1354
    "Digital Display Strategy Ctrl",  // 1355
    "Big Point Digital",  // 1356
    "Extrema - Linear",  // 1357
    "Extrema - S Curve",  // 1358
    "Just Peak Data",  // 1359
    "Measurement Icons 2",  // 1360
    "Fleetrun",  // 1361
    "Block Digital",  // 1362
    "Solid Block",  // 1363
    "Extrema - Parabala",  // 1364
    "All Data",  // 1365
    "Fleetmacro",  // 1366
    "Suffix",  // 1367
    "Signed",  // 1368
    "None",  // 1369
    "Binary",  // 1370
    "Octal",  // 1371
    "Decimal",  // 1372
    "Hex",  // 1373
    "TTL",  // 1374
    "ECL",  // 1375
    "User Defined",  // 1376
    "D7-D0",  // 1377
    "D15-D0",  // 1378
    "D23-D0",  // 1379
    "D31-D0",  // 1380
    "5.0 V CMOS",  // 1381
    "PECL",  // 1382
    "D7-D0",  // 1383
    "D15-D8",  // 1384
    "D23-D16",  // 1385
    "D31-D24",  // 1386
    "3.3 V CMOS",  // 1387
    "2.5 V CMOS",  // 1388
    "plugin acq mode",  // 1389
    "simultaneous",  // 1390
    "max sample rate",  // 1391
    "Digital Channels",  // 1392
    "Selected Digital Channel",  // 1393
    "GPIB Driver",  // 1394
    "LAN Driver",  // 1395
    "Fleetmeas",  // 1396
    "Fleetprint",  // 1397
    "Fleetscreen",  // 1398
    "Fleetsetup",  // 1399
    "pattern exits",  // 1400
    "timeout",  // 1401
    "z1",  // 1402
    "z2",  // 1403
    "z3",  // 1404
    nullptr,  // 1405: buffer
    nullptr,  // 1406: buffer
    nullptr,  // 1407: buffer
    nullptr,  // 1408: buffer
    nullptr,  // 1409: buffer
    nullptr,  // 1410: buffer
    "",  // 1411
    "mask and setup",  // 1412
    "header",  // 1413
    "Hybrid ID Test",  // 1414
    "m1 m2",  // 1415
    "m2 m3",  // 1416
    "m3 m4",  // 1417
    "m1 m2 m3 m4",  // 1418
    "current memory",  // 1419
    "freq domain",  // 1420
    "general meas",  // 1421
    "# samples",  // 1422
    "procedure",  // 1423
    "names",  // 1424
    "signal",  // 1425
    "name",  // 1426
    "signal names",  // 1427
    "pod",  // 1428
    "bit",  // 1429
    "Input signal...",  // 1430
    "auto-position",  // 1431
    "traces",  // 1432
    "1 level (By)",  // 1433
    "0 level (Ay)",  // 1434
    "vertical scale",  // 1435
    "bit rate",  // 1436
    "bit period",  // 1437
    "freerun",  // 1438
    "ZozUvodi",  // 1439
    "Trace Control Dep",  // 1440
    "Meas Wfms / sec",  // 1441
    "Debug Test Func Id",  // 1442
    "Standard Autoscale",  // 1443
    "Visible Channels Only",  // 1444
    "Digital Pod 1",  // 1445
    "Digital Pod 2",  // 1446
    "Digital Pod 3",  // 1447
    "Digital Pod 4",  // 1448
    "Pattern/State",  // 1449
    "Digital Size Small",  // 1450
    "Digital Size Medium",  // 1451
    "Digital Size Large",  // 1452
    "Decimation Mode Equal Space",  // 1453
    "Decimation Mode Peak",  // 1454
    "Decimation Mode Hi Res",  // 1455
    "web server enabled",  // 1456
    "",  // 1457
    "All Digital (D15-D0)",  // 1458
    "Debug Display Size",  // 1459
    "Startable Osc",  // 1460
    "Osc 2",  // 1461
    "Holdoff Osc",  // 1462
    "Digital Input",  // 1463
    "10Mhz Ref Clk",  // 1464
    "D\xAC\xEF\xA5",  // 1465
    "D\xA6\xAA\xEF\xA5",  // 1466
    "D\xA7\xA8\xEF\xA5",  // 1467
    "D\xA8\xA6\xEF\xA5",  // 1468
    "D\xAC\xEF\xA5",  // 1469
    "D\xA6\xAA\xEF\xAD",  // 1470
    "D\xA7\xA8\xEF\xA6\xAB",  // 1471
    "D\xA8\xA6\xEF\xA7\xA9",  // 1472
    "D\xA5",  // 1473
    "D\xA6",  // 1474
    "D\xA7",  // 1475
    "D\xA8",  // 1476
    "D\xA9",  // 1477
    "D\xAA",  // 1478
    "D\xAB",  // 1479
    "D\xAC",  // 1480
    "D\xAD",  // 1481
    "D\xAE",  // 1482
    "D\xA6\xA5",  // 1483
    "D\xA6\xA6",  // 1484
    "D\xA6\xA7",  // 1485
    "D\xA6\xA8",  // 1486
    "D\xA6\xA9",  // 1487
    "D\xA6\xAA",  // 1488
    "D\xA6\xAB",  // 1489
    "D\xA6\xAC",  // 1490
    "D\xA6\xAD",  // 1491
    "D\xA6\xAE",  // 1492
    "D\xA7\xA5",  // 1493
    "D\xA7\xA6",  // 1494
    "D\xA7\xA7",  // 1495
    "D\xA7\xA8",  // 1496
    "D\xA7\xA9",  // 1497
    "D\xA7\xAA",  // 1498
    "D\xA7\xAB",  // 1499
    "D\xA7\xAC",  // 1500
    "D\xA7\xAD",  // 1501
    "D\xA7\xAE",  // 1502
    "D\xA8\xA5",  // 1503
    "D\xA8\xA6",  // 1504
    "digital channels",  // 1505
    "Probe 1",  // 1506
    "Probe 2",  // 1507
    "Probe 3",  // 1508
    "Probe 4",  // 1509
    "Enhanced Bandwidth",  // 1510
    "Increased",  // 1511
    "Noise Reduction",  // 1512
    "",  // 1513
    "",  // 1514
    "",  // 1515
    "",  // 1516
    "",  // 1517
    "",  // 1518
    "",  // 1519
    "",  // 1520
    "",  // 1521
    "",  // 1522
    "",  // 1523
    "",  // 1524
    "",  // 1525
    "",  // 1526
    "",  // 1527
    "",  // 1528
    "",  // 1529
};

// Initial texts of the editable entries 800 to 868.
const char* const kEditableInitial[kLastEditablePhrase - kFirstEditablePhrase + 1] = {
    "ac15",
    "ac25",
    "ac35",
    "ac11",
    "ac21",
    "ac31",
    "ac17",
    "ac27",
    "ac37",
    "ac1?",
    "ac2?",
    "ac3?",
    "dc?",
    "ac?",
    "channel 1",
    "channel 2",
    "channel 3",
    "channel 4",
    "digital 0",
    "digital 1",
    "digital 2",
    "digital 3",
    "digital 4",
    "digital 5",
    "digital 6",
    "digital 7",
    "digital 8",
    "digital 9",
    "digital 10",
    "digital 11",
    "digital 12",
    "digital 13",
    "digital 14",
    "digital 15",
    "digital 16",
    "digital 17",
    "digital 18",
    "digital 19",
    "digital 20",
    "digital 21",
    "digital 22",
    "digital 23",
    "digital 24",
    "digital 25",
    "digital 26",
    "digital 27",
    "digital 28",
    "digital 29",
    "digital 30",
    "digital 31",
    "bus 1",
    "bus 2",
    "bus 3",
    "bus 4",
    "memory 1",
    "memory 2",
    "memory 3",
    "memory 4",
    "recovered clock",
    "meas trend",
    "meas trend",
    "jitter spectrum",
    "function 1",
    "function 2",
    "function 3",
    "function 4",
    "histogram",
    "color grade",
    "digital marker",
};

// Holds the current text of entries 800 to 868, one row per entry, at row number n - 800: entry
// 814 is row 14 and starts as "channel 1", entry 868 is row 68 and starts as "digital marker". The
// rows have static storage, so the pointers that gPhraseTable keeps to them stay valid for the
// whole run. A row's content changes in place and its address does not, which is why a new name
// shows through the table without another reset.
char gEditable[kLastEditablePhrase - kFirstEditablePhrase + 1][kEditablePhraseSize];

// The run-time text entries; each owns a buffer of kRunTimePhraseSize bytes.
const int kRunTimeEntries[] = {869, 870, 871, 872, 873, 969, 1405, 1406, 1407, 1408, 1409, 1410};
// Follows the list above, so adding a number there also adds a buffer and widens the search. The
// list has 12 numbers now. A number added to it should also be null in kConstantPhrases, since a
// constant text at that position would no longer be shown.
constexpr int kRunTimeCount = sizeof(kRunTimeEntries) / sizeof(kRunTimeEntries[0]);
// Static storage starts as zeros, so these texts read as empty until something is written to them.
// Unlike the editable names they have no list of initial texts. A row belongs to the number at the
// same position in kRunTimeEntries, so reordering that list moves the entries to other rows.
char gRunTime[kRunTimeCount][kRunTimePhraseSize];

// Turns a phrase number into a row of gRunTime. The numbers are not contiguous, so a subtraction
// as for the editable names would not do: 869 to 873 give rows 0 to 4, 969 gives row 5, and 1405
// to 1410 give rows 6 to 11. ResetPhraseTable and GetPhraseBuffer both ask here, which keeps the
// row that is displayed and the row that is written the same.
int RunTimeSlot(int n) {
  // A plain search from the front is enough for a list this short, and it does not need the list
  // to be sorted. If a number stood in it twice, the first position would win and the second row
  // would stay unused.
  for (int i = 0; i < kRunTimeCount; ++i)
    if (kRunTimeEntries[i] == n) return i;
  // Row 0 is a real row, the one of entry 869, so "not found" has to be a negative number. Callers
  // must compare with >= 0 and not test the result for truth.
  return -1;
}

// Has no data of its own; its constructor exists to run code during static initialization, through
// the single object gInitialFill. Creating a second one later would put the initial names back
// over edited ones and undo redirected entries.
struct InitialFill {
  // Relies on data that is ready before constructors run: the two tables of string literals are
  // constant, and the buffers are zeroed static storage. The two steps do not depend on each
  // other's order, since ResetPhraseTable stores the addresses of the buffers and does not look at
  // their text.
  InitialFill() {
    // Runs over 69 rows, 0 to 68, which is why the comparison is <= with the difference of the two
    // limits. The copy has no length limit, so an initial text must fit its row with the
    // terminator. The longest ones now, "recovered clock" and "jitter spectrum", have 15
    // characters and need 16 bytes. Extending the editable range also needs a text for each new
    // row, because a missing initializer is a null pointer and strcpy cannot take one.
    for (int i = 0; i <= kLastEditablePhrase - kFirstEditablePhrase; ++i)
      std::strcpy(gEditable[i], kEditableInitial[i]);
    // Without this call the table would still hold null pointers after initialization, and
    // GetPhrase would answer an empty text for every number until the next reset.
    ResetPhraseTable();
  }
};

}  // namespace

// The pointer shown for each phrase number. It does not own the strings: an entry refers to a
// literal, to a row of gEditable or gRunTime, or to whatever SetPhrase was given. Static storage
// makes the entries null until gInitialFill has run, which matters to static constructors
// elsewhere that might ask for a phrase earlier; GetPhrase turns that null into an empty text. No
// lock guards the table or the buffers here, so callers on several threads have to order their own
// changes and reads.
const char* gPhraseTable[kPhraseCount];

// The table is usable from the first moment, also before start-up resets it.
static InitialFill gInitialFill;

// Rebuilds the pointers and leaves the characters alone. An entry redirected with SetPhrase goes
// back to its own text: after SetPhrase("x", 12) a reset makes entry 12 "off" again. A name edited
// in its buffer survives: after SetPhraseBufferText(814, "clk") a reset still shows "clk", because
// the entry points to the same row as before. Putting the initial names back is the work of
// InitialFill and does not happen here. The function can be called repeatedly, as it allocates
// nothing and depends on no earlier state of the table.
void ResetPhraseTable() {
  // The phrase number is the position in kConstantPhrases, so the order of that list is part of
  // the interface. A line inserted in the middle would shift the later phrases to new numbers,
  // while the editable range and the run-time list would still name the old ones. The words do not
  // identify a phrase: "position" is both 246 and 447, and "time" is both 50 and 282, and changing
  // one of a pair leaves the other as it is.
  for (int n = 0; n < kConstantPhraseCount; ++n) {
    // Both limits belong to the range, so 800 and 868 are editable, while 799 stays the constant
    // "y" and 869 falls through to the run-time list. The two kinds of buffer entry do not
    // overlap, so the order of these two tests does not change the result.
    if (n >= kFirstEditablePhrase && n <= kLastEditablePhrase) {
      // The subtraction turns the number into a row: 805 gives row 5, whose initial text is
      // "ac31". The same subtraction stands in GetPhraseBuffer, and the two must agree, or an edit
      // would go to a row that another number displays.
      gPhraseTable[n] = gEditable[n - kFirstEditablePhrase];
    } else if (int slot = RunTimeSlot(n); slot >= 0) {
      // The entry gets the address of the row even while the row is empty, so a text written later
      // appears without a reset.
      gPhraseTable[n] = gRunTime[slot];
    } else {
      // Reached for the numbers that own no buffer. The string is a literal with static storage,
      // so the pointer stays valid, but the characters must not be written to. A null left in the
      // list for a number that neither test above covers would be stored as null here and read
      // back as an empty text through GetPhrase, though code that reads the table directly would
      // meet the null.
      gPhraseTable[n] = kConstantPhrases[n];
    }
  }
  // The numbers above the constant phrases have no text of their own. They get an empty string and
  // not null, so code that reads the table directly can treat them like the others. A phrase
  // placed there with SetPhrase lasts until the next reset, which empties the entry again.
  for (int n = kConstantPhraseCount; n < kPhraseCount; ++n) gPhraseTable[n] = "";
}

// Stores the pointer and makes no copy, so the caller's string must stay alive and in place for as
// long as the entry refers to it; a literal or a static buffer qualifies, a local array does not.
// For an entry with a buffer this turns the table away from the buffer: the buffer keeps its text,
// and what SetPhraseBufferText writes there is not shown until ResetPhraseTable points the entry
// back at it.
void SetPhrase(const char* text, int n) {
  // A number outside the table is ignored without a report. The test has to come before the
  // assignment, which would otherwise write outside the array. The valid numbers run from 0 to
  // kPhraseCount - 1 and so include those above the constant phrases.
  if (n < 0 || n >= kPhraseCount) return;
  // A null text is stored as an empty string, which keeps the rule that a filled table has a
  // string in the entry. Passing null therefore blanks the phrase; it does not restore the
  // constant text, which takes a reset.
  gPhraseTable[n] = text ? text : "";
}

// The result can be used without a null test whatever the number is. It is the stored pointer, not
// a copy: for an entry that points to its buffer, a later SetPhraseBufferText changes the
// characters the caller is still holding. A caller that needs the text as it is now, for instance
// to compare it with a later one, has to copy it.
const char* GetPhrase(int n) {
  // The range tests stand first, so the table is not read with a number outside it. The null test
  // covers the time before gInitialFill has run. The caller cannot tell these cases from a phrase
  // that is really empty, such as entry 0.
  if (n < 0 || n >= kPhraseCount || gPhraseTable[n] == nullptr) return "";
  // Follows the table and not the buffers, so a redirection made by SetPhrase is what the caller
  // sees.
  return gPhraseTable[n];
}

// Gives direct write access to the text behind an entry. The caller may write up to `size` bytes,
// terminator included, and must leave the text terminated, because GetPhrase hands the same memory
// out as a string. The answer depends on the number alone and not on where gPhraseTable points at
// the moment, so the buffer is returned even while SetPhrase has redirected the entry. The buffer
// belongs to this module and must not be freed.
char* GetPhraseBuffer(int n, size_t& size) {
  // Negative numbers and numbers beyond the table need no separate test: they lie outside this
  // range and are not in the run-time list, so they reach the null result at the end.
  if (n >= kFirstEditablePhrase && n <= kLastEditablePhrase) {
    // The size is that of one row, not of the whole array. Writing more would run into the name of
    // the next entry, for example from "channel 1" at 814 into "channel 2" at 815.
    size = kEditablePhraseSize;
    // The row is returned with its present text, so a caller can edit the name as well as replace
    // it.
    return gEditable[n - kFirstEditablePhrase];
  }
  // The slot lives just inside this statement. The comparison includes 0, the row of entry 869;
  // testing for a nonzero slot would make that one entry look like a constant phrase.
  if (int slot = RunTimeSlot(n); slot >= 0) {
    // The two kinds of buffer have separate size constants, so a caller has to use the size
    // reported for the number it asked about and not carry one over from another entry.
    size = kRunTimePhraseSize;
    // For entry 969 this is row 5 and for entry 1405 row 6, although the numbers lie far apart.
    return gRunTime[slot];
  }
  // The size is set on this path too, so the caller's variable does not keep a value from an
  // earlier call that would seem to belong to this entry.
  size = 0;
  // Null tells the caller that the phrase is constant or the number unknown. Such a text can still
  // be replaced with SetPhrase, which changes the pointer and needs no buffer.
  return nullptr;
}

// Copies the text, so the caller's string may go away afterwards, in contrast to SetPhrase. The
// result says whether the number has a buffer: 814 gives true, 12 gives false and changes nothing.
// A text that had to be shortened also gives true, so a caller that cares about the full length
// has to compare it with the size from GetPhraseBuffer.
bool SetPhraseBufferText(int n, const char* text) {
  size_t size = 0;
  // Asking GetPhraseBuffer keeps the knowledge of which numbers have a buffer, and how large it
  // is, in one place.
  char* buffer = GetPhraseBuffer(n, size);
  // This return has to come before the length is limited: the size is 0 here, and 0 - 1 in an
  // unsigned type wraps to the largest value, which would limit nothing.
  if (buffer == nullptr) return false;
  // A null text counts as length 0 and so clears the entry, in line with SetPhrase, where null
  // also gives an empty phrase.
  size_t len = text ? std::strlen(text) : 0;
  // Keeps the last byte for the terminator. With a buffer of 16 bytes, a text of 20 characters is
  // cut to its first 15, and one of exactly 15 is stored whole. The count is in bytes, so the end
  // of a longer text is dropped wherever the limit falls, even inside a word.
  if (len > size - 1) len = size - 1;
  // The test skips the copy for an empty text, because memcpy must not be given a null pointer
  // even for zero bytes. The source must not overlap the buffer either: a pointer that GetPhrase
  // returned for this same entry, or one into the middle of it, is not a valid argument when the
  // entry points to its buffer.
  if (len) std::memcpy(buffer, text, len);
  // Needed because the copy leaves the terminator out. The index is at most size - 1, so it stays
  // inside the row. When a shorter text replaces a longer one, the old characters behind this
  // position remain in memory, but string readers stop before them: "clk" over "channel 1" reads
  // as "clk".
  buffer[len] = '\0';
  // The table needs no update here, since an entry that points to its buffer shows the new
  // characters at once.
  return true;
}
