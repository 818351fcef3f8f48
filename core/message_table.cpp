// The constant numbered messages of the status line: type, priority, duration word, text and the
// short text that stands in when a substituted text would not fit.
//
// Duration words: 0x80003000 shown 12,288 ms and clearable, 0x00003000 shown 12,288 ms,
// 0x7FFFFFFF until removed by number, 0xFFFFFFFF until removed or cleared, 0x400 shown 1,024 ms.
#include "core/message_table.h"

// The order of the rows is the numbering: message n sits at index n - 1, so message 8 is element
// 7, and a row inserted or dropped in the middle would renumber all later messages. Rows with
// empty texts hold their number's place. A list shorter than the declared size still compiles and
// leaves null text pointers at the end. Duration 0x80003000 has bit 30 clear, so bit 31 is dropped
// and 0x3000, 12,288 ms, remains; 0xFFFFFFFF has bit 30 set, so the whole word counts and means no
// time-out. The header's extern declaration gives this const array external linkage.
const sUserMessage g_ConstantUserMessages[kConstantMessageCount] = {
    {2, 20, 0x80003000u, "Mask align timed out, please increase search time in mask file.", ""},  // 1
    {2, 100, 0x7FFFFFFFu, "Mask align is in progress, waiting for more triggers.", ""},  // 2
    {2, 20, 0x80003000u, "Mask align has completed.", ""},  // 3
    {2, 100, 0x80003000u, "", ""},  // 4
    {2, 50, 0x80003000u, "", ""},  // 5
    {1, 0, 0xFFFFFFFFu, "Lumetra doesn't recognize your waveform format.", ""},  // 6
    {2, 20, 0x80003000u, "Mask align failed.", ""},  // 7
    {1, 80, 0x80003000u, "Function % can't be performed on a peak detect waveform.", "This function can't be performed on a peak detect waveform."},  // 8
    {8, 50, 0x7FFFFFFFu, "Searching for communication trigger pattern", ""},  // 9
    {1, 50, 0x00003000u, "", ""},  // 10
    {1, 20, 0xFFFFFFFFu, "Lumetra has defaulted the date and time because the one it received was incorrect.", ""},  // 11
    {2, 5, 0x00003000u, "", ""},  // 12
    {0, 30, 0x00003000u, "Lumetra had a system firmware error. Please call technical support.", ""},  // 13
    {0, 10, 0x7FFFFFFFu, "", ""},  // 14
    {1, 50, 0x80003000u, "The requested GPIB operation can't be performed.", ""},  // 15
    {2, 50, 0xFFFFFFFFu, "Calibration", ""},  // 16
    {3, 7, 0x00000400u, "Calibrating", ""},  // 17
    {2, 1, 0x7FFFFFFFu, "Checking for new %...", ""},  // 18
    {2, 1, 0x7FFFFFFFu, "Loading, please wait a moment...", ""},  // 19
    {2, 1, 0x7FFFFFFFu, "Saving, please wait a moment...", ""},  // 20
    {2, 7, 0x7FFFFFFFu, "Sending an e-mail, please wait a moment...", ""},  // 21
    {2, 50, 0x80003000u, "The % control has been set to its minimum value.", "Control is at its minimum value."},  // 22
    {2, 10, 0x80003000u, "The % control is at its limit.", "Control is at its limit."},  // 23
    {2, 50, 0x80003000u, "The % control has been set to its maximum value.", "Control is at its maximum value."},  // 24
    {2, 50, 0x80003000u, "This entry isn't a valid selection. The % control has not been modified.", "This entry isn't a valid selection. The control has not been modified."},  // 25
    {2, 50, 0x80003000u, "This entry isn't valid. The % control has been set to its default value.", "This entry isn't valid. The control has been set to its default value."},  // 26
    {2, 40, 0x80003000u, "A coupled control changed%", ""},  // 27
    {2, 50, 0x80003000u, "A character in your entry is invalid. Valid characters are %", "A character in your entry is invalid."},  // 28
    {2, 50, 0x80003000u, "The text you entered is longer than % characters. The rest were discarded.", "The text you entered is longer than allowed. The rest were discarded."},  // 29
    {2, 50, 0x80003000u, "Lumetra is running remotely right now.", ""},  // 30
    {2, 80, 0x80003000u, "Sorry, you can't make the % measurement on the selected source.", "Sorry, you can't make this measurement on the selected source."},  // 31
    {8, 30, 0x80003000u, "Lumetra has finished acquiring your waveform!", ""},  // 32
    {8, 40, 0x7FFFFFFFu, "Acquisition is stopped.", ""},  // 33
    {2, 1, 0x7FFFFFFFu, "Autoscaling, please wait a moment...", ""},  // 34
    {2, 5, 0xFFFFFFFFu, "Autoscale couldn't find a signal. The setup is left unchanged.", ""},  // 35
    {1, 30, 0x80003000u, "Statistics must be computed on all measurements while the measurement math function is on", ""},  // 36
    {1, 50, 0x80003000u, "Lumetra was not able to connect to the web server to check for upgrades.", ""},  // 37
    {1, 80, 0x80003000u, "The measurement you chose can't be performed on the selected waveform.", ""},  // 38
    {1, 80, 0x80003000u, "Function % can't be performed on the selected waveform.", "The function you chose can't be performed on the selected waveform."},  // 39
    {1, 80, 0x80003000u, "This command can't be performed on the selected waveform.", ""},  // 40
    {1, 80, 0xFFFFFFFFu, "Waveform data is not valid.", ""},  // 41
    {1, 80, 0x80003000u, "Please turn on and acquire % before you perform this operation.", "Please turn on the selected waveform before you perform this operation."},  // 42
    {2, 10, 0xFFFFFFFFu, "Your waveform has been loaded into Lumetra's %.", "Your waveform has been loaded into Lumetra's memory."},  // 43
    {2, 80, 0x80003000u, "Lumetra has saved %.", "Lumetra has saved your waveform to disk."},  // 44
    {2, 80, 0x80003000u, "Lumetra has saved its screen image to file %.", "Lumetra has saved its screen image to disk."},  // 45
    {2, 0, 0x80003000u, "Lumetra has sent e-mail to %.", "Lumetra has sent e-mail to your address."},  // 46
    {2, 80, 0x80003000u, "Lumetra was not able to connect to your e-mail server.", ""},  // 47
    {2, 50, 0x80003000u, "There is currently no new % available for your Lumetra.", ""},  // 48
    {2, 80, 0x80003000u, "All edges will be measured in Jitter Mode.", ""},  // 49
    {1, 5, 0xFFFFFFFFu, "General failure to read disk", ""},  // 50
    {1, 80, 0x80003000u, "Only one % function may be performed at a time.", "Only one function of this type may be performed at a time."},  // 51
    {1, 80, 0x80003000u, "Statistics must be computed on all measurements while the measurement histogram is on.", ""},  // 52
    {2, 20, 0xFFFFFFFFu, "Sorry, acquisition isn't possible on %.", ""},  // 53
    {1, 80, 0x80003000u, "This type of signal cannot be saved to disk or waveform memory.", ""},  // 54
    {2, 70, 0xFFFFFFFFu, "1:1 Probe", ""},  // 55
    {2, 70, 0xFFFFFFFFu, "10:1 Active Probe", ""},  // 56
    {2, 70, 0xFFFFFFFFu, "10:1 Probe", ""},  // 57
    {2, 70, 0xFFFFFFFFu, "Unknown Probe", ""},  // 58
    {1, 100, 0xFFFFFFFFu, "Overload detected on %! Lumetra changed the impedance and scale.", "Overload detected! Lumetra changed the impedance and scale."},  // 59
    {1, 100, 0xFFFFFFFFu, "Overload detected on %! Lumetra changed the vertical scale.", "Overload detected! Lumetra changed the vertical scale."},  // 60
    {1, 100, 0xFFFFFFFFu, "Overload detected on %! Please remove all inputs.", "Overload detected! Please remove all inputs."},  // 61
    {1, 100, 0x7FFFFFFFu, "Warning: At least one fan isn't working. The instrument must be serviced.", ""},  // 62
    {2, 1, 0x80003000u, "All Web Control users have been disconnected.", ""},  // 63
    {8, 100, 0x7FFFFFFFu, "Web Control users connected:       ", ""},  // 64
    {2, 1, 0x80003000u, "A Web Control user is connecting...", ""},  // 65
    {2, 35, 0x80003000u, "A Web Control user has been disconnected.", ""},  // 66
    {2, 25, 0x80003000u, "Reminder: You have set the trigger coupling to high frequency reject.", ""},  // 67
    {1, 50, 0x7FFFFFFFu, "Lumetra is not calibrated! Please perform calibration before making measurements.", ""},  // 68
    {1, 50, 0xFFFFFFFFu, "The operation can't be done until you remove the calibration memory protection.", ""},  // 69
    {2, 10, 0xFFFFFFFFu, "Real time eye has been disabled. Decrease the time range or memory depth.", ""},  // 70
    {1, 50, 0xFFFFFFFFu, "The probe can't be calibrated with the AC coupler attached.", ""},  // 71
    {1, 10, 0xFFFFFFFFu, "Lumetra has an internal error. Service is required.", ""},  // 72
    {1, 50, 0xFFFFFFFFu, "", ""},  // 73
    {1, 50, 0xFFFFFFFFu, "The operation you requested can't be performed until you calibrate Lumetra.", ""},  // 74
    {2, 10, 0x80003000u, "", ""},  // 75
    {2, 20, 0x7FFFFFFFu, "Demo in progress...", ""},  // 76
    {2, 20, 0x80003000u, "You have changed the trigger level on % which is currently not displayed.", "You have changed the trigger level on a channel which is currently not displayed."},  // 77
    {2, 20, 0x80003000u, "You have changed the trigger level on % which cannot be displayed.", "You have changed the trigger level on a source which cannot be displayed."},  // 78
    {2, 10, 0x80003000u, "Probe calibration error found! The attenuation (or gain) exceeds the limits.", ""},  // 79
    {2, 50, 0xFFFFFFFFu, "Lumetra is switching to remote control mode...", ""},  // 80
    {1, 80, 0x80003000u, "The % measurement could not be made on the current waveform.", ""},  // 81
    {2, 50, 0xFFFFFFFFu, "Lumetra has saved your setup to file %.", "Lumetra has saved your setup to disk."},  // 82
    {2, 50, 0x80003000u, "Lumetra has recalled and installed your setup.", ""},  // 83
    {2, 50, 0xFFFFFFFFu, "Lumetra has installed its default setup.", ""},  // 84
    {1, 0, 0xFFFFFFFFu, "Lumetra does not recognize this file as a setup file.", ""},  // 85
    {5, 45, 0x7FFFFFFFu, "Listening", ""},  // 86
    {5, 45, 0x7FFFFFFFu, "Listening is suspended.", ""},  // 87
    {1, 45, 0x00003000u, "Self Test Warning: Please re-calibrate the instrument and re-run the self test.", ""},  // 88
    {2, 50, 0x80003000u, "Lumetra has copied the screen to the clipboard.", ""},  // 89
    {2, 40, 0xFFFFFFFFu, "The trigger holdoff value is still set to the Gigabit Ethernet standard.", ""},  // 90
    {8, 50, 0x7FFFFFFFu, "Searching for serial search pattern", ""},  // 91
    {2, 1, 0xFFFFFFFFu, "", ""},  // 92
    {2, 1, 0xFFFFFFFFu, "", ""},  // 93
    {2, 1, 0xFFFFFFFFu, "", ""},  // 94
    {8, 35, 0x7FFFFFFFu, "", ""},  // 95
    {1, 80, 0xFFFFFFFFu, "% is not a valid internal waveform file.", "Invalid internal waveform file"},  // 96
    {1, 5, 0xFFFFFFFFu, "System memory is running low. One or more functions or memories has been removed.", ""},  // 97
    {1, 5, 0xFFFFFFFFu, "Could not detect a 10MHz signal connected to Ext Clock In. Using internal reference.", ""},  // 98
    {1, 5, 0xFFFFFFFFu, "Internal clock error.  Please contact an Corvane service center.", ""},  // 99
    {1, 20, 0xFFFFFFFFu, "Loading failed: The file might be corrupt.", ""},  // 100
    {2, 0, 0xFFFFFFFFu, "Lumetra has sent its screen to a web client.", ""},  // 101
    {1, 5, 0xFFFFFFFFu, "Please perform disk self-test: A low-level disk error occurred.", ""},  // 102
    {1, 5, 0xFFFFFFFFu, "There are too many files in the root (top level) directory.", ""},  // 103
    {1, 5, 0xFFFFFFFFu, "Duplicate file name.", ""},  // 104
    {1, 5, 0xFFFFFFFFu, "File % not found.", "File not found."},  // 105
    {1, 5, 0xFFFFFFFFu, "The disk has insufficient space.", ""},  // 106
    {1, 5, 0xFFFFFFFFu, "Lumetra could not find the destination disk.", ""},  // 107
    {1, 5, 0xFFFFFFFFu, "The disk is write protected.", ""},  // 108
    {1, 5, 0xFFFFFFFFu, "Unable to read the disk: The disk might not be formatted.", ""},  // 109
    {1, 5, 0xFFFFFFFFu, "A disk media error occurred: The disk might be damaged.", ""},  // 110
    {1, 5, 0xFFFFFFFFu, "Lumetra was unable to write to the file. The file may be read-only.", ""},  // 111
    {1, 5, 0xFFFFFFFFu, "Unknown file type.", ""},  // 112
    {1, 5, 0xFFFFFFFFu, "This directory is not supported %.", ""},  // 113
    {1, 5, 0xFFFFFFFFu, "The disk directory is full.", ""},  // 114
    {1, 5, 0xFFFFFFFFu, "Debug already in use.", ""},  // 115
    {1, 50, 0x80003000u, "The waveform received has more points than expected. The extra points were discarded.", ""},  // 116
    {2, 15, 0x00003000u, "", ""},  // 117
    {8, 50, 0x7FFFFFFFu, "", ""},  // 118
    {1, 50, 0x80003000u, "The data received has more bytes than expected. No action was taken.", ""},  // 119
    {1, 50, 0x80003000u, "Execution not possible: Calibration does not match mainframe.", ""},  // 120
    {7, 0, 0xFFFFFFFFu, "", ""},  // 121
    {2, 0, 0xFFFFFFFFu, "Set the timebase position to zero to center the eye on screen.", ""},  // 122
    {8, 20, 0x7FFFFFFFu, "% is enabled...", ""},  // 123
    {8, 1, 0xFFFFFFFFu, "The % Run Until criteria was achieved. Acquisition has been stopped.", "The Run Until criteria was achieved. Acquisition has been stopped."},  // 124
    {1, 80, 0xFFFFFFFFu, "There is something in the header that Lumetra was not able to parse.", ""},  // 125
    {2, 5, 0xFFFFFFFFu, "Waveform is clipped: Instrument setup is unchanged.", ""},  // 126
    {8, 1, 0xFFFFFFFFu, "A mask test failure occurred at %. Acquisition has been stopped.", "A mask test failure occurred. Acquisition has been stopped."},  // 127
    {1, 0, 0xFFFFFFFFu, "Selected polygon is not valid.", ""},  // 128
    {1, 0, 0xFFFFFFFFu, "The selected point caused an intersection and is not valid.", ""},  // 129
    {1, 0, 0xFFFFFFFFu, "Too many vertices.", ""},  // 130
    {2, 1, 0x7FFFFFFFu, "Creating, please wait a moment...", ""},  // 131
    {2, 0, 0xFFFFFFFFu, "Lumetra is unable to recover a clock. Decrease loop bandwidth and check thresholds.", ""},  // 132
    {2, 0, 0xFFFFFFFFu, "At least % points must be acquired for Lumetra to recover the clock.", "Increase the memory depth for Lumetra to recover the clock."},  // 133
    {2, 0, 0xFFFFFFFFu, "There must be at least 16 points on screen for Lumetra to compute the FFT.", ""},  // 134
    {2, 0, 0xFFFFFFFFu, "There must be at least 16 measurements for Lumetra to compute the jitter spectrum.", ""},  // 135
    {1, 5, 0xFFFFFFFFu, "Can not store ASCII format for records > 128k points.", ""},  // 136
    {1, 0, 0xFFFFFFFFu, "Settings Conflict.", ""},  // 137
    {2, 0, 0xFFFFFFFFu, "Lumetra is unable to filter this waveform. Increase the filter bandwidth.", ""},  // 138
    {2, 0, 0xFFFFFFFFu, "To view the recovered clock, set timebase reference to right or increase memory.", ""},  // 139
    {1, 5, 0xFFFFFFFFu, "Exceeded maximum ASCII list length.", ""},  // 140
    {1, 80, 0x80003000u, "Please turn on a waveform of the type required for the % measurement.", "Please turn on a waveform of the type required for this measurement."},  // 141
    {2, 10, 0xFFFFFFFFu, "Delayed sweep mode is disabled with histograms, mask test, color grade, Vastview, ...", ""},  // 142
    {1, 80, 0x80003000u, "Please turn on color grade (in the Display dialog) for the % measurement.", "Please turn on color grade (in the Display dialog) for this measurement."},  // 143
    {2, 100, 0x7FFFFFFFu, "Mask align is in progress.", ""},  // 144
    {2, 20, 0x80003000u, "Mask align completed with eye width unexpectedly wide.", ""},  // 145
    {2, 35, 0x80003000u, "Lumetra was unable to run Fleetrun. Please check the Fleetmeas+ configuration.", ""},  // 146
    {2, 35, 0x80003000u, "Lumetra was unable to execute the command. Please check the Uxtend.txt configuration.", ""},  // 147
    {2, 0, 0xFFFFFFFFu, "Lumetra is unable to recover a clock. No edges found. Check measurement thresholds.", ""},  // 148
    {2, 10, 0xFFFFFFFFu, "Your High Pass Filter fn was aborted due to compute time.  Try reducing on-screen pts.", ""},  // 149
    {2, 20, 0x80003000u, "Operation permitted for standard masks only.", ""},  // 150
    {2, 50, 0xFFFFFFFFu, "Mask recalled.", ""},  // 151
    {2, 50, 0xFFFFFFFFu, "Mask saved.", ""},  // 152
    {2, 70, 0xFFFFFFFFu, "5:1 Probe", ""},  // 153
    {2, 70, 0xFFFFFFFFu, "20:1 Probe", ""},  // 154
    {2, 70, 0xFFFFFFFFu, "50:1 Probe", ""},  // 155
    {2, 70, 0xFFFFFFFFu, "100:1 Probe", ""},  // 156
    {2, 70, 0xFFFFFFFFu, "200:1 Probe", ""},  // 157
    {2, 70, 0xFFFFFFFFu, "1000:1 Probe", ""},  // 158
    {2, 20, 0x80003000u, "Mask align completed with eye width unexpectedly narrow.", ""},  // 159
    {2, 20, 0x80003000u, "Mask align completed with mask failures.", ""},  // 160
    {1, 10, 0x00003000u, "Lumetra's probe calibration data has been upgraded. The default values are being used.", ""},  // 161
    {2, 35, 0xFFFFFFFFu, "", ""},  // 162
    {2, 20, 0x80003000u, "Mask align failed, either no trigger or lost trigger.", ""},  // 163
    {2, 10, 0xFFFFFFFFu, "Mask align failed because more than one channel is on.", ""},  // 164
    {2, 50, 0xFFFFFFFFu, "Mask align.", ""},  // 165
    {2, 20, 0x80003000u, "Mask align failed, could not find pulse in waveform.", ""},  // 166
    {2, 20, 0x80003000u, "Mask align failed, waveform clipped or off screen.", ""},  // 167
    {2, 20, 0x80003000u, "Mask align failed, eye not well defined in waveform.", ""},  // 168
    {2, 20, 0x80003000u, "Mask align failed, either no trigger or lost trigger.", ""},  // 169
    {6, 8, 0x7FFFFFFFu, "Performing a long operation, please wait...", ""},  // 170
    {2, 100, 0x00003000u, "Waveform data has been lost to obtain the new acquisition.", ""},  // 171
    {2, 100, 0xFFFFFFFFu, "Verifying the connection to your e-mail server, please wait a moment...", ""},  // 172
    {2, 50, 0xFFFFFFFFu, "Lumetra has installed its default setup, user preferences are unchanged.", ""},  // 173
    {2, 50, 0xFFFFFFFFu, "Lumetra has installed factory defaults for all settings and user preferences.", ""},  // 174
    {2, 100, 0x80003000u, "There is no Default Printer. Please configure printing from the File menu.", ""},  // 175
    {2, 100, 0x80003000u, "Printer was not detected. Please verify that your printer is connected correctly.", ""},  // 176
    {2, 0, 0xFFFFFFFFu, "Digital channels are disabled with histograms, mask test, color grade, or Vastview.", ""},  // 177
    {1, 30, 0xFFFFFFFFu, "Probe read error. Please reattach the probe.", ""},  // 178
    {2, 80, 0x80003000u, "Press Stop to perform all the math functions you chose.", ""},  // 179
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 180
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 181
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 182
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 183
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 184
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 185
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 186
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 187
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 188
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 189
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 190
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 191
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 192
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 193
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 194
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 195
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 196
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 197
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 198
    {2, 0, 0xFFFFFFFFu, "?", ""},  // 199
};
