// The CUPS driver: one object holding everything the driver knows (its
// settings, whether it is open, the server's version, the queues and jobs it
// has read), reached through CupsPrintSystem. One file per concern:
//   cups_print_system.cpp   the record and what it leaves empty by design
//   cups_settings.cpp       SetOption, GetOption and the settings' defaults
//   cups_driver.cpp         Init, Open, Close, Commit, the password callback
//   cups_version.cpp        GetVersion (cups-config)
//   cups_request_frame.cpp  connecting, building, sending, judging, reporting
//   cups_restart.cpp        RestartServer and the connection-failure steps
//   cups_admin_probe.cpp    IsAdministrator
//   cups_queue_admin*.cpp   AddQueue, UpdateQueueDefaults, DeleteQueue
//   cups_ppd_download.cpp   GetQueuePPD, GetBannerDir
#pragma once

#include <cups/ipp.h>

#include <optional>
#include <string>

#include "printsys/cups/cups_deadline.h"
#include "printsys/cups/cups_queue_model.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"

namespace lumivex {

// The driver's settings. Texts are unset (nullopt) until given or filled in
// by Open.
struct CupsSettings {
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> address;
  int port = 0;  // 0 until given or filled in by Open; else 1 to 65535
  bool autorestart = false;
  bool encrypt = false;
  // Seconds that one call of the driver may spend on servers in all.
  int timeout = kCupsDefaultTimeout;
  std::optional<std::string> restart;
  std::optional<std::string> restart_arg;
  std::optional<std::string> restart_arg2;
  std::optional<std::string> lpr;
  std::optional<std::string> lpoptions;
  std::optional<std::string> cupsconf;
  std::optional<std::string> cupsroot;
  std::optional<std::string> certs;
};

class CupsDriver final : public PrintSystem {
 public:
  // Slot 70 is chosen at run time (IPP or lp submission).
  using SubmitJobFn = int (*)(Queue* queue, const char* file_path, const char* const* extra_args,
                              int copies, int priority);

  CupsDriver();
  ~CupsDriver() override;

  // --- requests, settings and lifecycle ---
  void Init() override;
  int Open(int start) override;
  int Close() override;
  int GetVersion(int* major, int* minor, int* patch) override;
  int IsAdministrator() override;
  int RestartServer() override;
  int Commit() override;
  void SetOption(const char* key, const char* value_or_none) override;
  const char* GetOption(const char* key) override;

  // --- queues, classes, jobs and refresh ---
  // The refresh (cups_refresh.cpp): CUPS_BackEnd and the job refresh.
  int ReadQueues() override;
  void ReadJobs(Queue* queue_or_none) override;
  // Frees both queue lists and everything they hold (CUPS_FreeQueues), after
  // the configuration has let go of them.
  void FreeQueues();
  // Walking, lookups and descriptions (cups_queue_slots.cpp).
  Queue* FirstQueue() override;
  Queue* NextQueue(Queue* queue) override;
  int CountQueues(Queue* class_or_none) override;
  Queue* FindQueue(const char* name) override;
  Queue* FindClass(const char* name) override;
  int IsValidQueue(Queue* queue) override;
  int CompareQueueName(Queue* queue, const char* name) override;
  int GetQueueStatus(Queue* queue) override;
  const char* GetQueueStatusText(Queue* queue) override;
  const char* GetQueueLocation(Queue* queue) override;
  const char* GetQueueDescription(Queue* queue) override;
  const char* GetQueueDevice(Queue* queue) override;
  const char* GetQueueKindText(Queue* queue) override;
  const char* GetQueueName(Queue* queue_or_none) override;
  int IsNetworkQueue(Queue* queue) override;
  Queue* FirstClass() override;
  Queue* NextClass(Queue* klass) override;
  int CountClasses() override;
  int IsClass(Queue* queue) override;
  // Classes (cups_classes.cpp).
  Queue* FirstMember(Queue* klass) override;
  Queue* NextMember(Queue* klass) override;
  int CountMembers(Queue* klass) override;
  Queue* FindMember(Queue* klass, const char* name) override;
  int AddMember(Queue* klass, Queue* queue) override;
  int RemoveMember(Queue* klass, Queue* queue) override;
  Queue* CreateClass(const char* name, const char* info, const char* location,
                     Queue* queue) override;
  int DeleteClass(Queue* klass) override;
  // The default queue (cups_default_queue.cpp).
  Queue* GetDefaultQueue() override;
  int SetDefaultQueue(Queue* queue) override;
  int SetUserDefaultQueue(Queue* queue) override;
  // Job accessors and queue state questions (cups_job_slots.cpp).
  int CountJobs(Queue* queue) override;
  Job* FindJob(Queue* queue_or_none, int id) override;
  Job* FirstJob(Queue* queue) override;
  Job* NextJob(Job* job) override;
  const char* GetJobName(Job* job) override;
  const char* GetJobUser(Job* job) override;
  const char* GetJobStateText(Job* job) override;
  int GetJobId(Job* job) override;
  int GetJobSize(Job* job) override;
  int GetJobPriority(Job* job) override;
  int IsJobActive(Job* job) override;
  Queue* GetQueueOfJob(Job* job) override;
  int IsQueueStopped(Queue* queue) override;
  int IsRejectingJobs(Queue* queue) override;

  // The printer and class lists.
  CupsQueueModel& queues() { return queues_; }

  // --- jobs, job control and submission ---
  // Job and queue actions (cups_job_control.cpp).
  int CancelJob(Job* job) override;
  int HoldJob(Job* job) override;
  int ReleaseJob(Job* job) override;
  int StartQueue(Queue* queue) override;
  int StopQueue(Queue* queue) override;
  int RejectJobs(Queue* queue) override;
  int AcceptJobs(Queue* queue) override;
  int MoveJob(Queue* destination, Job* job) override;
  // One request on a job (job-uri, to "/jobs/") or a queue (printer-uri, to
  // "/admin/"): 1 when the server accepted it.
  int JobRequest(Job* job, ipp_op_t operation);
  int QueueRequest(Queue* queue, ipp_op_t operation);
  // The user's options for a queue, through lpoptions (cups_user_options.cpp).
  int SetUserOptions(Queue* queue, int count, const char* const* options) override;
  // Submission on this driver (cups_submit.cpp); slot 70's two choices run
  // these on the driver whose SubmitJob called them.
  int SubmitIpp(Queue* queue, const char* file_path, int copies, int priority);
  int SubmitLp(Queue* queue, const char* file_path, const char* const* extra_args, int copies,
               int priority);
  // "address:port" of the configured server, for the CUPS tools' -h.
  std::string ServerHostPort() const;
  // The configured server's name, as messages show it.
  std::string ServerName() const { return settings_.address.value_or(""); }

  // --- queue administration and PPD download ---
  Queue* AddQueue(const char* name, const char* info, const char* device_uri, const char* location,
                  const char* ppd_path, const char* pdl, int raw, int separate_jobs) override;
  int UpdateQueueDefaults(Printer* printer) override;
  int DeleteQueue(Queue* queue) override;
  PpdFile* GetQueuePPD(Queue* queue) override;
  const char* GetBannerDir() override;

  // --- operations left empty by design (cups_print_system.cpp) ---
  int CountAliases(Queue* queue) override;
  const char* GetAlias(Queue* queue, int index) override;
  int AddAlias(Queue* queue, const char* name, int first) override;
  int RemoveAlias(Queue* queue, const char* name) override;
  int RenameAlias(Queue* queue, const char* old_name, const char* new_name) override;
  cups_file_t* OpenJobInput(int argc, char* argv[], char* path, int path_size) override;
  int SubmitJob(Queue* queue, const char* file_path, const char* const* extra_args, int copies,
                int priority) override;
  int RewriteFilters() override;
  int FilterQueueOption(Queue* queue, const char* name, const char* value_or_none) override;
  int MapPriority(int value, int to_native) override;

  // The two submissions slot 70 chooses between (Init and `submit-with-ipp`).
  static int SubmitJobIpp(Queue* queue, const char* file_path, const char* const* extra_args,
                          int copies, int priority);
  static int SubmitJobLp(Queue* queue, const char* file_path, const char* const* extra_args,
                         int copies, int priority);
  void SetSubmitJob(SubmitJobFn submit) { submit_job_ = submit; }
  SubmitJobFn GetSubmitJob() const { return submit_job_; }

  // --- the request frame (cups_request_frame.cpp) ---
  // What one exchange gave: the response, whatever its status, and that
  // status (the recorded last error when there is no response).
  struct Reply {
    bool connected = false;
    IppRequest response;
    ipp_status_t status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    // A response with a status of at most successful-ok-conflicting-attributes.
    bool ok() const { return response && status <= IPP_STATUS_OK_CONFLICTING; }
  };
  enum class OnNoConnection {
    kQuiet,              // the caller says what it must
    kConnectionFailure,  // the connection-failure steps (ConnectionFailed)
  };

  // A connection to the configured server (address, port, encrypt); nullptr
  // when none can be made.
  HttpConnection Connect() const;
  // A connection to another server (a remote class's own), with the encrypt
  // setting; nullptr when none can be made.
  HttpConnection ConnectTo(const char* host, int port) const;
  // configured: host and port are the settings', whose addresses the
  // credential check is to compare with.
  HttpConnection ConnectTo(const char* host, int port, bool configured) const;
  // A new request (CUPS_NewRequest): the operation, request-id 1,
  // attributes-charset "utf-8", attributes-natural-language from the
  // messages locale, and requesting-user-name.
  IppRequest NewRequest(ipp_op_t operation) const;
  // URIs formed from the settings: "ipp://address:port/printers/<name>",
  // ".../classes/<name>", ".../jobs/<id>" and the server's own "ipp://address:port/".
  std::string PrinterUri(const char* name) const;
  std::string ClassUri(const char* name) const;
  std::string JobUri(int id) const;
  std::string ServerUri() const;
  // Sends the request (consumed) on http to resource, with the file's
  // content as the body when body_fd >= 0, and judges the answer. A failure
  // is reported with report_format (untranslated, its one %s the status
  // keyword) unless that is nullptr.
  Reply Send(http_t* http, IppRequest request, const char* resource, const char* report_format,
             int body_fd = -1) const;
  // The whole frame: connect, send, judge, report, release the connection.
  // Without a connection nothing is reported here; the connection-failure
  // steps run when asked.
  Reply Request(IppRequest request, const char* resource, const char* report_format,
                OnNoConnection on_no_connection, int body_fd = -1);

  // --- server restart (cups_restart.cpp) ---
  // The connection-failure steps: a print-system failure is noted, then the
  // server is restarted (autorestart on) or "Connection to CUPS server
  // failed." is shown.
  void ConnectionFailed();
  // One public call of the driver. It runs the restart program at most
  // once: a refresh that the restart runs and that fails again must not
  // start it again. And it has one deadline, the `timeout` setting, for all
  // it asks of servers. Every slot that talks to a server holds an Operation
  // for its whole run; inner ones are part of the outermost.
  class Operation {
   public:
    explicit Operation(CupsDriver& driver);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    CupsDriver& driver_;
    CupsDeadline deadline_;
  };

  // State read by the other CUPS files and by tests.
  const CupsSettings& settings() const { return settings_; }
  bool is_open() const { return open_; }
  // For tests only: the pause after a restart (3 seconds).
  void SetRestartPauseForTesting(int seconds) { restart_pause_seconds_ = seconds; }
  // For tests only: how long the restart program may take (300 seconds).
  void SetRestartTimeLimitForTesting(int seconds) { restart_time_limit_seconds_ = seconds; }
  // For tests only: how long cups-config may take (30 seconds).
  void SetToolTimeLimitForTesting(int seconds) { tool_time_limit_seconds_ = seconds; }

  // The attributes-natural-language of a messages locale name: without
  // codeset or modifier, "_" as "-", lower case; "en" for "C", "POSIX", an
  // empty name, none, or a name that is no language tag.
  static std::string NaturalLanguage(const char* locale_name);
  // A port setting's value: 1 to 65535 in decimal, else nullopt.
  static std::optional<int> ParsePort(const char* value);
  // A timeout setting's value: 1 to 86400 seconds in decimal, else nullopt.
  static std::optional<int> ParseTimeout(const char* value);
  // A cups-config version line, "major.minor[.patch]" with numbers that are
  // not negative: the parts into out (a missing patch as 0), else false and
  // out untouched.
  static bool ParseVersion(const char* line, int out[3]);

 private:
  static const char* PasswordCallback(const char* prompt, http_t* http, const char* method,
                                      const char* resource, void* data);
  void FillDefaults();
  void ReadAfterConnectionChange();

  CupsSettings settings_;
  bool open_ = false;
  int version_[3] = {0, 0, 0};  // written by GetVersion; never cleared
  char port_text_[12] = "";     // GetOption("port")
  char timeout_text_[12] = "";  // GetOption("timeout")
  SubmitJobFn submit_job_ = nullptr;
  int operation_depth_ = 0;
  bool restart_ran_ = false;  // in the current outermost Operation
  int restart_pause_seconds_ = 3;
  int tool_time_limit_seconds_ = 30;
  int restart_time_limit_seconds_ = 300;
  CupsQueueModel queues_;
  std::string status_text_;  // GetQueueStatusText, overwritten by the next call
};

// The CUPS record as a CupsDriver.
CupsDriver& TheCupsDriver();

}  // namespace lumivex
